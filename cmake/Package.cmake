# `cpack` in the build folder (scripts/package) makes the Debian package
# build/tarnlink_<version>_<arch>.deb from what cmake/Install.cmake lays out.
# Only a postinst: with a postrm, dpkg would keep the removed package in its
# "rc" state until a purge, for a script that has nothing to clean up.
configure_file(${PROJECT_SOURCE_DIR}/packaging/reload-udev ${CMAKE_BINARY_DIR}/packaging/postinst COPYONLY)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnlink)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "tarnlink maintainers <maintainers@users.noreply.c-seed-3e72906f.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "monitor for the KOLT-4 USB serial test device")
set(CPACK_PACKAGE_DESCRIPTION "tarnlink finds a KOLT-4 test device (USB 0483:A26A) on its serial port,
keeps the link alive and the device's clock set, and sends the commands a
technician picks from a menu: temperature, event log, reset and power tests,
stop timer and reinit. The replies are shown as text in a small window.
.
The package adds the program to the applications menu and installs a udev
rule that gives the device's port to the user at the seat and keeps
ModemManager away from it. It includes tarnlink-cli, which runs the same
commands from a shell for test rigs and scripts (text or JSON output, exact
exit statuses, no display needed), and the device simulator kolt4sim.")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Dependencies from the binaries' shared libraries (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The journal's folder opens in the file manager through xdg-open; without it
# the program says where the folder is instead.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# The udev rule's folder is absolute: stage everything under DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
