# project_options: C++20 and warnings for our own code; linked PRIVATE everywhere.
add_library(project_options INTERFACE)
target_compile_features(project_options INTERFACE cxx_std_20)
target_compile_options(project_options INTERFACE -Wall -Wextra -Wshadow)

if(ORVELLO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ORVELLO_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(ORVELLO_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# orvello_fuzz_target(name sources... LIBS libs...): a libFuzzer executable.
function(orvello_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE project_options ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# How libbass links FFmpeg. AUTO: from FFmpeg's static archives when they are installed, are the
# FFmpeg release our replacements of its internals were written for, and pass the configure-time
# check of those replacements; otherwise from the shared libraries, with a warning saying why.
# ON: the archives or a configure error. OFF: the shared libraries.
set(ORVELLO_FFMPEG_STATIC AUTO CACHE STRING "Link FFmpeg's static archives into libbass: AUTO, ON or OFF")
set_property(CACHE ORVELLO_FFMPEG_STATIC PROPERTY STRINGS AUTO ON OFF)
if(NOT ORVELLO_FFMPEG_STATIC MATCHES "^(AUTO|ON|OFF)$")
  message(FATAL_ERROR "ORVELLO_FFMPEG_STATIC is '${ORVELLO_FFMPEG_STATIC}'; it must be AUTO, ON or OFF")
endif()
