# Installation rules and the Debian package (CPack's DEB generator) for system-wide installs by the
# package manager. scripts/release draws the icons into the build folder first; the
# self-extracting installer, not this package, is what the program updates itself with.

install(TARGETS Dorvex RUNTIME DESTINATION lib/dorvex)
# Beside the program, how it was installed: the package manager updates this one, not the program.
install(FILES "${PROJECT_SOURCE_DIR}/packaging/linux/install-kind.deb" DESTINATION lib/dorvex RENAME install-kind)
install(TARGETS dorvex_web_process LIBRARY DESTINATION lib/dorvex/${DORVEX_WEB_PROCESS_FOLDER})
# The launcher on the PATH points at the program in its own folder.
install(CODE "
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  file(CREATE_LINK ../lib/dorvex/Dorvex \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/dorvex\" SYMBOLIC)
")
set(LAUNCHER dorvex)
configure_file("${PROJECT_SOURCE_DIR}/packaging/linux/${DORVEX_IDENTIFIER}.desktop"
               "${PROJECT_BINARY_DIR}/packaging/${DORVEX_IDENTIFIER}.desktop" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/packaging/${DORVEX_IDENTIFIER}.desktop" DESTINATION share/applications)
set(VERSION "${DORVEX_VERSION}")
string(TIMESTAMP DATE "%Y-%m-%d" UTC)
configure_file("${PROJECT_SOURCE_DIR}/packaging/linux/${DORVEX_IDENTIFIER}.metainfo.xml"
               "${PROJECT_BINARY_DIR}/packaging/${DORVEX_IDENTIFIER}.metainfo.xml" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/packaging/${DORVEX_IDENTIFIER}.metainfo.xml" DESTINATION share/metainfo)
install(DIRECTORY "${PROJECT_BINARY_DIR}/packaging/icons" DESTINATION share OPTIONAL)

set(CPACK_PACKAGE_NAME dorvex)
set(CPACK_PACKAGE_VERSION "${DORVEX_VERSION}")
set(CPACK_PACKAGE_VENDOR dorvex)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop client for a Dorvex server")
set(CPACK_PACKAGE_CONTACT "dorvex <support@dorvex.com>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# The dependencies come from the libraries the program really links (dpkg-shlibdeps), so they cannot
# drift from the build.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_GENERATOR DEB)
include(CPack)
