# Where things are installed. The plug-in is loaded by path, never linked, so it lives in a
# folder of its own below the multiarch library folder, with nothing else of the system's:
#   <prefix>/lib/<triplet>/lithium-battey/libLithium_Battey.so      component runtime
#   <prefix>/include/Lithium_Battey.h                                component development
#   <prefix>/lib/<triplet>/pkgconfig/lithium-battey.pc (and Lithium_Battey.pc)
#   <prefix>/lib/<triplet>/cmake/Lithium_Battey/                     find_package(Lithium_Battey)
#   <prefix>/bin/hostsim, <prefix>/bin/devsim                        component tools
# The triplet folder keeps the amd64 and armhf files apart, whatever the prefix (GNUInstallDirs
# uses it for /usr only): a LIBDIR that is unset or plain "lib" (also from an older cache) becomes
# lib/<triplet>; any other value is kept.
if(CMAKE_LIBRARY_ARCHITECTURE AND (NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR} OR "$CACHE{CMAKE_INSTALL_LIBDIR}" STREQUAL "lib"))
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries (LIBDIR)" FORCE)
endif()
include(GNUInstallDirs)

set(DRV0960_PACKAGE_NAME lithium-battey)  # the Debian package's and the pkg-config module's name
set(DRV0960_PLUGIN_DIR ${CMAKE_INSTALL_LIBDIR}/${DRV0960_PACKAGE_NAME})

# The Debian architecture of this build's target.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(arm|ARM)")
  set(DRV0960_DEB_ARCH armhf)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(DRV0960_DEB_ARCH amd64)
else()
  set(DRV0960_DEB_ARCH ${CMAKE_SYSTEM_PROCESSOR})
endif()
