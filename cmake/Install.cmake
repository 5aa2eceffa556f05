# What `cmake --install` lays out for a desktop: the three programs, the
# launcher, the icon in the hicolor theme, the AppStream metainfo, the udev
# rule for the device, the manual pages and the package's documents.
include(GNUInstallDirs)

# Installing (and cpack) takes what is built and does not build everything
# first: scripts/build and scripts/package build before they install.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(TARNLINK_HOMEPAGE "https://tarnlink.example.org" CACHE STRING
  "Where the project is published: the metainfo's homepage and screenshot")
set(pkg ${PROJECT_SOURCE_DIR}/packaging)
set(gen ${CMAKE_BINARY_DIR}/packaging)

# The changelog's newest entry names this release: its version must be the
# project's, and its date is the release date in the metainfo and manuals.
file(STRINGS ${pkg}/changelog changelog)
list(GET changelog 0 newest)
if(NOT newest MATCHES "^tarnlink \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with '${newest}', not with version ${PROJECT_VERSION}")
endif()
list(FILTER changelog INCLUDE REGEX "^ -- ")
list(GET changelog 0 signed)
string(REGEX REPLACE "^.*>  " "" signed "${signed}")
execute_process(COMMAND date -u -d "${signed}" +%F OUTPUT_VARIABLE TARNLINK_RELEASE_DATE
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

# udev reads rules only from its own folder (and /etc), whatever the prefix.
pkg_get_variable(udev_dir udev udevdir)
if(NOT udev_dir)
  set(udev_dir /lib/udev)
endif()
set(TARNLINK_UDEV_RULE ${udev_dir}/rules.d/70-kolt4.rules)

configure_file(${pkg}/org.kolt4.monitor.metainfo.xml.in ${gen}/org.kolt4.monitor.metainfo.xml @ONLY)

# Manual pages and the changelog, compressed as Debian wants them: gzip -9
# without name or time stamp, so the bytes only change with the text.
set(gzipped)
foreach(page tarnlink tarnlink-cli kolt4sim)
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page}.1 ${gen}/${page}.1 @ONLY)
  list(APPEND gzipped ${gen}/${page}.1)
endforeach()
configure_file(${pkg}/changelog ${gen}/changelog COPYONLY)
list(APPEND gzipped ${gen}/changelog)
set(gz_files)
foreach(f ${gzipped})
  add_custom_command(OUTPUT ${f}.gz COMMAND gzip -9n -c ${f} > ${f}.gz DEPENDS ${f} VERBATIM)
  list(APPEND gz_files ${f}.gz)
endforeach()
add_custom_target(install_files ALL DEPENDS ${gz_files})

install(TARGETS tarnlink tarnlink-cli kolt4sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${pkg}/org.kolt4.monitor.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${gen}/org.kolt4.monitor.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/husky-dog-${size}.png
    DESTINATION ${icons}/${size}x${size}/apps RENAME org.kolt4.monitor.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/assets/husky-dog.png DESTINATION ${icons}/512x512/apps RENAME org.kolt4.monitor.png)
install(FILES ${PROJECT_SOURCE_DIR}/assets/husky-dog.svg DESTINATION ${icons}/scalable/apps RENAME org.kolt4.monitor.svg)

install(FILES ${pkg}/70-kolt4.rules DESTINATION ${udev_dir}/rules.d)

install(FILES ${gen}/tarnlink.1.gz ${gen}/tarnlink-cli.1.gz ${gen}/kolt4sim.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${pkg}/copyright ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES ${gen}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarnlink)
