# hostsim and devsim for the laptops out there. Linked against Debian 11's C library (glibc 2.31)
# with the C++ runtime inside them (-static-libstdc++), they need nothing above GLIBC_2.31 and no
# libstdc++6 at all, so the tools package installs and runs on Debian 11, Ubuntu 20.04 and every
# newer system, amd64 and armhf alike (tests/packaging/check_deb.sh reads their version needs).
#
# The compilers and headers stay this machine's; only the link takes Debian 11's crt files,
# libc.so, libc_nonshared.a, libpthread, libdl and libgcc_s from a folder of Debian 11's packages
# (cmake/bullseye_link_root.sh), made once per build folder, or DRV0960_TOOLS_LINK_ROOT when that
# names one made before. The linker then binds every C library call to the version Debian 11 has,
# or fails: nothing newer can slip in. libgcc_s stays shared (the static unwinder of this compiler
# asks for a C library function of 2.35); Debian 11 has it in libgcc-s1. cmake/bullseye_compat.c
# gives the two C library names that this compiler's libstdc++.a takes from newer systems.
#
# A sanitized build, and any other compiler than g++, links the two programs for this machine
# only: the sanitizer runtimes need this machine's C library, and neither build is packaged.
if(DRV0960_SANITIZED OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(drv0960_debian11_default OFF)
else()
  set(drv0960_debian11_default ON)
endif()
option(DRV0960_TOOLS_FOR_DEBIAN11
       "Link hostsim and devsim against Debian 11's C library, to run on Debian 11 and newer (fetches its packages once)"
       ${drv0960_debian11_default})
set(DRV0960_TOOLS_LINK_ROOT "${CMAKE_BINARY_DIR}/debian11-${DRV0960_DEB_ARCH}" CACHE PATH
    "Debian 11's C library files, unpacked (made by cmake/bullseye_link_root.sh when missing)")

if(DRV0960_TOOLS_FOR_DEBIAN11)
  if(NOT CMAKE_LIBRARY_ARCHITECTURE)
    message(FATAL_ERROR "DRV0960_TOOLS_FOR_DEBIAN11: the compiler names no multiarch triplet")
  endif()
  execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/bullseye_link_root.sh ${DRV0960_DEB_ARCH} ${DRV0960_TOOLS_LINK_ROOT}
                  RESULT_VARIABLE made)
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "Debian 11's C library files (${DRV0960_DEB_ARCH}) are not in ${DRV0960_TOOLS_LINK_ROOT}: "
                        "hostsim and devsim would need this machine's C library. Install debootstrap and reach a Debian "
                        "mirror (DRV0960_DEBIAN_MIRROR), or name a folder made before with -DDRV0960_TOOLS_LINK_ROOT=DIR, "
                        "or build the tools for this machine only with -DDRV0960_TOOLS_FOR_DEBIAN11=OFF.")
  endif()
endif()

# drv0960_tools_for_debian11(TARGET...): links the programs as said above (nothing when off).
function(drv0960_tools_for_debian11)
  if(NOT DRV0960_TOOLS_FOR_DEBIAN11)
    return()
  endif()
  set(root ${DRV0960_TOOLS_LINK_ROOT})
  set(triplet ${CMAKE_LIBRARY_ARCHITECTURE})
  foreach(target IN LISTS ARGN)
    # -B puts Debian 11's crt1.o (its __libc_start_main is GLIBC_2.2.5, 2.4 on armhf) before the
    # compiler's own; the -L folders its libraries before this machine's. -pthread: with Debian 11
    # the threads functions are in libpthread, which the runtime's weak references need linked.
    target_link_options(${target} PRIVATE --sysroot=${root} -B${root}/usr/lib/${triplet}/ -L${root}/usr/lib/${triplet}
                        -L${root}/lib/${triplet} -static-libstdc++ -pthread)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/bullseye_compat.c)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${root}/.recipe)
  endforeach()
endfunction()
