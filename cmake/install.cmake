# cmake --install: the program folder as it was built goes to lib/orvello (the program finds
# everything beside itself), a launcher to bin, the desktop entry and the icon to share.
include(GNUInstallDirs)
set(ORVELLO_INSTALL_PROGRAM_DIR lib/orvello)
install(DIRECTORY ${ORVELLO_PROGRAM_DIR}/ DESTINATION ${ORVELLO_INSTALL_PROGRAM_DIR} USE_SOURCE_PERMISSIONS)
install(CODE "
  set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(MAKE_DIRECTORY \"\${bin}\")
  file(CREATE_LINK ../${ORVELLO_INSTALL_PROGRAM_DIR}/orvello \"\${bin}/orvello\" SYMBOLIC)
  message(STATUS \"Installing: \${bin}/orvello\")")
install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/orvello.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/orvello.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
