# cmake --install: the shared library, the public header and a pkg-config file.
# cpack -G DEB: a Debian package of the same, for the architecture this build is for (amd64 from
# the native presets, armhf from the cross-building ones).
include(GNUInstallDirs)

install(TARGETS Lithium_Battey LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT plugin)
install(FILES ${PROJECT_SOURCE_DIR}/include/Lithium_Battey.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT plugin)

# The .pc file finds its prefix from its own place, so the same file serves /usr, /usr/local and
# a staging folder.
set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH PC_PREFIX_FROM_PCDIR /root/${pc_dir} /root)
string(REGEX REPLACE "/$" "" PC_PREFIX_FROM_PCDIR "${PC_PREFIX_FROM_PCDIR}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/Lithium_Battey.pc.in ${CMAKE_BINARY_DIR}/Lithium_Battey.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/Lithium_Battey.pc DESTINATION ${pc_dir} COMPONENT plugin)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(arm|ARM)")
  set(deb_arch armhf)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(deb_arch amd64)
else()
  set(deb_arch ${CMAKE_SYSTEM_PROCESSOR})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lithium-battey)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Site monitoring")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "Device-driver plug-in (driver 0960) that the monitoring unit's host process loads to serve the site device on a serial line. Installs the shared library, its public C header and a pkg-config file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${deb_arch})
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Site monitoring developers <devel@localhost>")
# The library needs the C runtime alone (its surface test checks NEEDED); no shlibdeps run, so
# that the cross-built package does not need the target's dpkg database.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_COMPONENTS_ALL plugin)
include(CPack)
