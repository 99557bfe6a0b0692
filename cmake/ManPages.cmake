# Manual pages (section 1) of the tools, made by help2man from their own --help and --version, so
# that the page and the program never say different things. The page is dated by the release in
# debian/changelog, not by the day of the build: the same sources give the same page. A cross
# build runs the program under its emulator. Without help2man the pages are left out (the tools
# package then cannot be built; .ci/run installs it).
#   drv0960_man_page(<target> <one line for the NAME section> <help2man --include file>)
# The include file adds the sections --help cannot give: EXIT STATUS, EXAMPLES, ENVIRONMENT,
# FILES, SEE ALSO.
find_program(DRV0960_HELP2MAN help2man)
find_program(DRV0960_PARSECHANGELOG dpkg-parsechangelog)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/debian/changelog)
set(DRV0960_RELEASE_EPOCH "")
if(DRV0960_PARSECHANGELOG)
  execute_process(COMMAND ${DRV0960_PARSECHANGELOG} -l ${PROJECT_SOURCE_DIR}/debian/changelog -S Timestamp
                  OUTPUT_VARIABLE DRV0960_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT DRV0960_HELP2MAN)
  message(STATUS "help2man not found: the tools' manual pages are not built")
elseif(NOT DRV0960_RELEASE_EPOCH MATCHES "^[0-9]+$")
  message(STATUS "the release date of debian/changelog cannot be read: the tools' manual pages are not built")
  set(DRV0960_HELP2MAN "")
endif()

function(drv0960_man_page target summary include)
  if(NOT DRV0960_HELP2MAN)
    return()
  endif()
  # help2man takes one program; under emulation that is a script that runs the target through it.
  set(program $<TARGET_FILE:${target}>)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set(program ${CMAKE_CURRENT_BINARY_DIR}/man/run/${target})
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "' '" emulator)
    file(GENERATE OUTPUT ${program} CONTENT "#!/bin/sh\nexec '${emulator}' '$<TARGET_FILE:${target}>' \"$@\"\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
  set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${target}.1)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${DRV0960_RELEASE_EPOCH} LC_ALL=C.UTF-8
            ${DRV0960_HELP2MAN} --no-info --section 1 --source "Lithium_Battey ${PROJECT_VERSION}"
            --manual "Site monitoring tools" --name "${summary}" --include ${include} --output ${page} ${program}
    DEPENDS ${target} ${include} ${PROJECT_SOURCE_DIR}/debian/changelog
    COMMENT "Manual page ${target}(1)" VERBATIM)
  add_custom_target(${target}_man_page ALL DEPENDS ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
endfunction()
