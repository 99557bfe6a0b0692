# Install components (cmake --install <build> --component NAME):
#   runtime      the plug-in
#   development  the public header, the pkg-config files, the CMake package configuration
#   tools        hostsim and devsim (tools/CMakeLists.txt)
# Target deb: the Debian packages for this build's architecture (cmake/build_deb.sh): lithium-battey
# (runtime and development) and lithium-battey-tools (tools). scripts/package.sh makes both
# architectures' from the release presets.
include(CMakePackageConfigHelpers)

set(DRV0960_PLUGIN_FILE ${CMAKE_SHARED_LIBRARY_PREFIX}Lithium_Battey${CMAKE_SHARED_LIBRARY_SUFFIX})
install(TARGETS Lithium_Battey LIBRARY DESTINATION ${DRV0960_PLUGIN_DIR} COMPONENT runtime NAMELINK_SKIP)
install(FILES ${PROJECT_SOURCE_DIR}/include/Lithium_Battey.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT development)

# The .pc files name the prefix given at install time (cmake --install --prefix), as absolute
# paths: what pkg-config's sysroot handling expects in a cross build, and a plain path to dlopen.
set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(PC_PREFIX "@CMAKE_INSTALL_PREFIX@")  # filled in by the install step below
set(PC_LIBS "")
foreach(lib IN LISTS CMAKE_DL_LIBS)
  string(APPEND PC_LIBS "-l${lib}")
endforeach()
foreach(PC_NAME IN ITEMS ${DRV0960_PACKAGE_NAME} ${PROJECT_NAME})
  set(pc_template ${CMAKE_BINARY_DIR}/pkgconfig/${PC_NAME}.pc.in)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/lithium-battey.pc.in ${pc_template} @ONLY)
  install(CODE "set(pc \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${pc_dir}/${PC_NAME}.pc\")
    message(STATUS \"Installing: \${pc}\")
    configure_file(\"${pc_template}\" \"\${pc}\" @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pc}\")" COMPONENT development)
endforeach()

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/${PROJECT_NAME})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/${PROJECT_NAME}Config.cmake.in
  ${CMAKE_BINARY_DIR}/cmake/${PROJECT_NAME}Config.cmake INSTALL_DESTINATION ${config_dir}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR DRV0960_PLUGIN_DIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/${PROJECT_NAME}ConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/cmake/${PROJECT_NAME}Config.cmake
              ${CMAKE_BINARY_DIR}/cmake/${PROJECT_NAME}ConfigVersion.cmake
        DESTINATION ${config_dir} COMPONENT development)

# The Debian package (of the architecture DRV0960_DEB_ARCH, cmake/InstallLayout.cmake).
set(DRV0960_BUILD_DEB ${CMAKE_CURRENT_LIST_DIR}/build_deb.sh)
add_custom_target(deb
  COMMAND ${DRV0960_BUILD_DEB} ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/packages
          ${DRV0960_DEB_ARCH} ${PROJECT_VERSION} ${CMAKE_READELF}
  COMMENT "Debian packages (${DRV0960_DEB_ARCH}) in ${CMAKE_BINARY_DIR}/packages"
  USES_TERMINAL VERBATIM)
add_dependencies(deb Lithium_Battey hostsim devsim)
foreach(page IN ITEMS hostsim_man_page devsim_man_page)
  if(TARGET ${page})
    add_dependencies(deb ${page})
  endif()
endforeach()
