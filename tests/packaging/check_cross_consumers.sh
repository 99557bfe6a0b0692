#!/usr/bin/env bash
# A host cross-built for the board as an integrator builds one: this build's plug-in package is
# unpacked into a staging root (the board's files as the build machine sees them), and the example
# host is built against it through find_package (the staging root an entry of
# CMAKE_FIND_ROOT_PATH) and through pkg-config (PKG_CONFIG_SYSROOT_DIR). Each must name the
# plug-in by its path on the board, not below the staging root, and each host must run under
# qemu-arm with the staging root as the board's root, loading the unpacked plug-in by that path.
#   check_cross_consumers.sh SOURCE_DIR BUILD_DIR DEB_ARCH VERSION READELF TRIPLET C_COMPILER TOOLCHAIN_FILE TARGET_ROOT
# TARGET_ROOT holds the cross toolchain's C library (lib/), which the board root borrows.
set -euo pipefail
src="$(cd "$1" && pwd -P)" build="$(cd "$2" && pwd)" arch="$3" version="$4" readelf="$5" triplet="$6" cc="$7"
toolchain="$8" target_root="$9"

work="$(mktemp -d "${build}/cross-check.XXXXXX")"
trap 'rm -rf "${work}"' EXIT
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; fi; }

"${src}/cmake/build_deb.sh" "${src}" "${build}" "${work}/out" "${arch}" "${version}" "${readelf}" >/dev/null
board="${work}/board"
dpkg-deb -x "${work}/out/lithium-battey_${version}_${arch}.deb" "${board}"
on_board="/usr/lib/${triplet}/lithium-battey/libLithium_Battey.so"
check "the package holds the plug-in at ${on_board}" '[[ -f "${board}${on_board}" ]]'
# The board's C library, where the plug-in package does not bring one.
ln -s "${target_root}/lib" "${board}/lib"

# A host on the board: the staging root is its /, the cross toolchain's libraries its own.
run_on_board() { qemu-arm -L "${board}" -E "LD_LIBRARY_PATH=${target_root}/lib" "$@"; }
# A built host names the board's path, and nothing below the staging root.
names_board_path() { grep -q -a -F "${on_board}" "$1" && ! grep -q -a -F "${work}" "$1"; }

echo "--- find_package"
cat > "${work}/toolchain.cmake" <<EOF
include("${toolchain}")
list(PREPEND CMAKE_FIND_ROOT_PATH "${board}")
EOF
if cmake -S "${src}/tests/packaging/consumer" -B "${work}/consumer" -G Ninja -DCMAKE_TOOLCHAIN_FILE="${work}/toolchain.cmake" \
     > "${work}/consumer.log" 2>&1 && cmake --build "${work}/consumer" >> "${work}/consumer.log" 2>&1; then
  check "the find_package host names the plug-in by its path on the board" 'names_board_path "${work}/consumer/host"'
  check "the find_package host runs on the board" 'run_on_board "${work}/consumer/host"'
else
  cat "${work}/consumer.log"
  echo "FAIL: the find_package host does not build"
  fail=1
fi

echo "--- pkg-config"
export PKG_CONFIG_SYSROOT_DIR="${board}" PKG_CONFIG_LIBDIR="${board}/usr/lib/${triplet}/pkgconfig"
unset PKG_CONFIG_PATH
for name in lithium-battey Lithium_Battey; do
  path="$(pkg-config --variable=plugin "${name}")"
  check "pkg-config ${name}: plugin is the board's path (${path})" '[[ "${path}" == "${on_board}" ]]'
  check "pkg-config ${name}: pluginfile is the unpacked plug-in" '[[ "$(pkg-config --variable=pluginfile "${name}")" -ef "${board}${on_board}" ]]'
  check "pkg-config ${name}: the header is the unpacked one" '[[ "$(pkg-config --cflags "${name}")" == "-I${board}/usr/include "* ]]'
  # shellcheck disable=SC2046
  if "${cc}" -std=c11 -Wall -Wextra -Werror -o "${work}/host-${name}" "${src}/tests/packaging/consumer/host.c" \
       $(pkg-config --cflags "${name}") -DPLUGIN_PATH="\"${path}\"" $(pkg-config --libs "${name}"); then
    check "the pkg-config host (${name}) runs on the board" 'run_on_board "${work}/host-${name}"'
  else
    echo "FAIL: the pkg-config host (${name}) does not build"
    fail=1
  fi
done
exit "${fail}"
