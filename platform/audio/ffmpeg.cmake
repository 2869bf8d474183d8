# How libbass links FFmpeg; included by CMakeLists.txt. Sets BASS_FFMPEG_STATIC (ON or OFF),
# BASS_FFMPEG_LIBS and BASS_FFMPEG_PROBE_FAILURE; in the static mode also the targets bass_ffmpeg_static (our replacements),
# bass_ffmpeg_archives (the archives) and bass_ffmpeg_check (the check the tests run).
#
# A distribution's shared FFmpeg libraries load well over a hundred further libraries (video
# codecs, TLS, ...) that cost about 20 MB in every process using us, so libbass links FFmpeg's
# static archives where it safely can. That takes replacements of FFmpeg internals, written for
# one FFmpeg release:
#   core/tffmpegregistry.cpp  the format, codec and protocol registries (only what we offer);
#   core/tffmpegstubs.cpp     logging, the x86 set-up the archives' assembly would need, and the
#                             hardware device and SoX resampler records;
#   core/tffmpegsimd.cpp      our vectorised loops in the float DSP, Vorbis and MPEG audio contexts.
# ORVELLO_FFMPEG_STATIC (cmake/options.cmake) chooses. In AUTO, the archives are used only when
# the installed FFmpeg is that release and a probe linked like libbass finds our loops bit for
# bit equal to FFmpeg's own C functions and the stub records refusing cleanly (core/tffmpegcheck.cpp).

set(BASS_FFMPEG_CHECKED_VERSIONS
  libavcodec=59.37.100 libavformat=59.27.100 libavutil=57.28.100 libswresample=4.7.100)
set(BASS_FFMPEG_OWN_SOURCES core/tffmpegregistry.cpp core/tffmpegstubs.cpp core/tffmpegsimd.cpp)
# Our loops must round exactly as FFmpeg's C code does, so no contraction into fused
# multiply-adds on targets that have them.
set(BASS_FFMPEG_OWN_OPTIONS -ffp-contract=off)
set(BASS_FFMPEG_WRAP_OPTIONS
  -Wl,--wrap=ff_float_dsp_init_x86 -Wl,--wrap=ff_vorbisdsp_init_x86 -Wl,--wrap=ff_mpadsp_init_x86)

# Builds and runs the probe; sets <out> to "" when it passes, else to why not. The result is
# kept until the sources, the archives or the compiler change.
function(bass_ffmpeg_probe out archives)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/ffmpeg-probe)
  set(sources ${BASS_FFMPEG_OWN_SOURCES} core/tffmpegcheck.cpp core/tffmpegprobe.cpp)
  list(TRANSFORM sources PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  set(key "${CMAKE_CXX_COMPILER} ${CMAKE_CXX_COMPILER_VERSION} ${CMAKE_CXX_FLAGS}")
  foreach(file ${sources} ${CMAKE_CURRENT_SOURCE_DIR}/core/tffmpegsimd.h ${CMAKE_CURRENT_SOURCE_DIR}/core/tffmpegcheck.h)
    file(SHA256 ${file} hash)
    string(APPEND key " ${hash}")
  endforeach()
  foreach(file ${archives})
    file(TIMESTAMP ${file} stamp "%s" UTC)
    file(SIZE ${file} size)
    string(APPEND key " ${file} ${stamp} ${size}")
  endforeach()
  string(SHA256 key "${key}")
  if(key STREQUAL "${BASS_FFMPEG_PROBE_KEY}")
    set(${out} "${BASS_FFMPEG_PROBE_RESULT}" PARENT_SCOPE)
    return()
  endif()

  message(STATUS "Checking our FFmpeg replacements against FFmpeg's static archives")
  file(REMOVE ${dir}/build.log)
  set(flags "-DINCLUDE_DIRECTORIES=${CMAKE_CURRENT_SOURCE_DIR}/core;${FFMPEG_INCLUDE_DIRS}")
  if(CMAKE_CXX_COMPILER_LAUNCHER)
    list(APPEND flags "-DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}")
  endif()
  try_compile(built ${dir}/build SOURCES ${sources}
    CMAKE_FLAGS ${flags}
    COMPILE_DEFINITIONS ${BASS_FFMPEG_OWN_OPTIONS}
    LINK_OPTIONS ${BASS_FFMPEG_WRAP_OPTIONS}
    LINK_LIBRARIES ${archives} ZLIB::ZLIB m Threads::Threads
    CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON
    OUTPUT_VARIABLE log
    COPY_FILE ${dir}/probe)
  if(NOT built)
    file(WRITE ${dir}/build.log "${log}")
    set(why "the probe of our replacements does not build with them (see ${dir}/build.log)")
  else()
    execute_process(COMMAND ${dir}/probe RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE output
      TIMEOUT 120)
    if(rc STREQUAL "0")
      set(why "")
    else()
      # The first lines say enough; the cache keeps one line.
      string(STRIP "${output}" output)
      string(SUBSTRING "${output}" 0 600 output)
      string(REGEX REPLACE "[\n;]+" " | " output "${output}")
      set(why "the probe of our replacements fails with them (${rc}): ${output}")
    endif()
  endif()
  set(BASS_FFMPEG_PROBE_KEY ${key} CACHE INTERNAL "")
  set(BASS_FFMPEG_PROBE_RESULT "${why}" CACHE INTERNAL "")
  set(${out} "${why}" PARENT_SCOPE)
endfunction()

set(BASS_FFMPEG_STATIC OFF)
set(BASS_FFMPEG_PROBE_FAILURE "")
set(BASS_FFMPEG_ARCHIVES)
set(bass_ffmpeg_why "")
set(bass_ffmpeg_version_why "")
if(NOT ORVELLO_FFMPEG_STATIC STREQUAL "OFF")
  foreach(lib avformat avcodec swresample avutil)
    find_library(BASS_FFMPEG_${lib}_ARCHIVE NAMES lib${lib}.a HINTS ${FFMPEG_LIBRARY_DIRS})
    if(BASS_FFMPEG_${lib}_ARCHIVE)
      list(APPEND BASS_FFMPEG_ARCHIVES ${BASS_FFMPEG_${lib}_ARCHIVE})
    elseif(NOT bass_ffmpeg_why)
      set(bass_ffmpeg_why "FFmpeg's static archive lib${lib}.a is not installed")
    endif()
  endforeach()
  foreach(pair ${BASS_FFMPEG_CHECKED_VERSIONS})
    string(REPLACE "=" ";" pair ${pair})
    list(GET pair 0 module)
    list(GET pair 1 checked)
    if(NOT "${FFMPEG_${module}_VERSION}" STREQUAL checked)
      string(APPEND bass_ffmpeg_version_why " ${module} ${FFMPEG_${module}_VERSION} (checked: ${checked})")
    endif()
  endforeach()
  if(bass_ffmpeg_version_why)
    set(bass_ffmpeg_version_why "FFmpeg ${ORVELLO_FFMPEG_PACKAGE_VERSION} is not the release our replacements of its internals were written and checked for:${bass_ffmpeg_version_why}")
    # ON still tries the archives when the probe passes.
    if(NOT bass_ffmpeg_why AND ORVELLO_FFMPEG_STATIC STREQUAL "AUTO")
      set(bass_ffmpeg_why "${bass_ffmpeg_version_why}")
    endif()
  endif()
  if(NOT bass_ffmpeg_why)
    bass_ffmpeg_probe(bass_ffmpeg_why "${BASS_FFMPEG_ARCHIVES}")
    # With the archives of the right FFmpeg in place, a failing probe means our replacements
    # are wrong: the tests report it (see tests/audio_ffmpeg).
    set(BASS_FFMPEG_PROBE_FAILURE "${bass_ffmpeg_why}")
  endif()

  if(NOT bass_ffmpeg_why)
    set(BASS_FFMPEG_STATIC ON)
    if(bass_ffmpeg_version_why)
      message(WARNING "${bass_ffmpeg_version_why}. libbass links the static archives all the same "
        "(ORVELLO_FFMPEG_STATIC is ON) since the probe of our replacements passes.")
    endif()
  elseif(ORVELLO_FFMPEG_STATIC STREQUAL "ON")
    message(FATAL_ERROR "ORVELLO_FFMPEG_STATIC is ON, but libbass cannot link FFmpeg's static archives: "
      "${bass_ffmpeg_why}.")
  else()
    message(WARNING "libbass links FFmpeg's shared libraries (about 20 MB more in every process "
      "using it) because ${bass_ffmpeg_why}. Set ORVELLO_FFMPEG_STATIC=OFF to choose them without this warning.")
  endif()
endif()

if(BASS_FFMPEG_STATIC)
  message(STATUS "libbass links FFmpeg ${ORVELLO_FFMPEG_PACKAGE_VERSION} (libavcodec ${FFMPEG_libavcodec_VERSION}) "
    "from its static archives (ORVELLO_FFMPEG_STATIC=${ORVELLO_FFMPEG_STATIC})")
  add_library(bass_ffmpeg_static OBJECT ${BASS_FFMPEG_OWN_SOURCES})
  target_include_directories(bass_ffmpeg_static PRIVATE ${FFMPEG_INCLUDE_DIRS})
  set_target_properties(bass_ffmpeg_static PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_compile_options(bass_ffmpeg_static PRIVATE ${BASS_FFMPEG_OWN_OPTIONS})
  target_link_libraries(bass_ffmpeg_static PRIVATE project_options)

  # The archives for the check's users; libbass lists them itself, last of all its libraries.
  add_library(bass_ffmpeg_archives INTERFACE)
  target_include_directories(bass_ffmpeg_archives INTERFACE ${FFMPEG_INCLUDE_DIRS})
  target_link_libraries(bass_ffmpeg_archives INTERFACE ${BASS_FFMPEG_ARCHIVES} ZLIB::ZLIB m Threads::Threads)

  # The probe's check, for the tests: our objects exactly as libbass links them.
  add_library(bass_ffmpeg_check INTERFACE)
  target_sources(bass_ffmpeg_check INTERFACE
    ${CMAKE_CURRENT_SOURCE_DIR}/core/tffmpegcheck.cpp $<TARGET_OBJECTS:bass_ffmpeg_static>)
  target_include_directories(bass_ffmpeg_check INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/core)
  target_link_options(bass_ffmpeg_check INTERFACE ${BASS_FFMPEG_WRAP_OPTIONS})
  target_link_libraries(bass_ffmpeg_check INTERFACE bass_ffmpeg_archives)

  set(BASS_FFMPEG_LIBS bass_ffmpeg_static)
else()
  message(STATUS "libbass links FFmpeg ${ORVELLO_FFMPEG_PACKAGE_VERSION} (libavcodec ${FFMPEG_libavcodec_VERSION}) "
    "from its shared libraries (ORVELLO_FFMPEG_STATIC=${ORVELLO_FFMPEG_STATIC})")
  set(BASS_FFMPEG_LIBS PkgConfig::FFMPEG)
endif()
