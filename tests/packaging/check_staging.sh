#!/usr/bin/env bash
# Installs the three components of this build into a staging prefix (hostsim there finds the
# signal map through the installed layout) and builds a host against them as an integrator would:
# through find_package(Lithium_Battey CONFIG) and through pkg-config (both module names), then
# runs each host, which loads the staged plug-in by path.
#   check_staging.sh SOURCE_DIR BUILD_DIR TRIPLET C_COMPILER
set -euo pipefail
src="$1" build="$(cd "$2" && pwd)" triplet="$3" cc="$4"

work="$(mktemp -d "${build}/staging-check.XXXXXX")"
trap 'rm -rf "${work}"' EXIT
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; fi; }

# What each component holds, relative to its prefix.
declare -A want=(
  [runtime]="lib/${triplet}/lithium-battey/libLithium_Battey.so"
  [development]="include/Lithium_Battey.h lib/${triplet}/cmake/Lithium_Battey/Lithium_BatteyConfig.cmake lib/${triplet}/cmake/Lithium_Battey/Lithium_BatteyConfigVersion.cmake lib/${triplet}/pkgconfig/Lithium_Battey.pc lib/${triplet}/pkgconfig/lithium-battey.pc share/lithium-battey/signals.json"
  [tools]="bin/devsim bin/hostsim share/man/man1/devsim.1 share/man/man1/hostsim.1"
)
for component in runtime development tools; do
  cmake --install "${build}" --prefix "${work}/${component}" --component "${component}" >/dev/null
  got="$(cd "${work}/${component}" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')"
  check "component ${component} holds ${want[${component}]} (holds: ${got})" '[[ "${got}" == "${want[${component}]} " ]]'
  cmake --install "${build}" --prefix "${work}/usr" --component "${component}" >/dev/null
done
check "the tools are programs" '[[ -x "${work}/usr/bin/hostsim" && -x "${work}/usr/bin/devsim" ]]'
listed="$("${work}/usr/bin/hostsim" --signals 2>&1)"
listed="${listed%%$'\n'*}"
check "the installed hostsim finds the installed map (${listed})" '[[ "${listed}" == "signal map ${work}/usr/bin/../share/lithium-battey/signals.json" ]]'
plugin="${work}/usr/lib/${triplet}/lithium-battey/libLithium_Battey.so"

echo "--- find_package"
if cmake -S "${src}/tests/packaging/consumer" -B "${work}/consumer" -G Ninja -DCMAKE_C_COMPILER="${cc}" \
     -DCMAKE_PREFIX_PATH="${work}/usr" > "${work}/consumer.log" 2>&1 &&
   cmake --build "${work}/consumer" >> "${work}/consumer.log" 2>&1; then
  check "the find_package host runs" '"${work}/consumer/host"'
else
  cat "${work}/consumer.log"
  echo "FAIL: the find_package host does not build"
  fail=1
fi

echo "--- pkg-config"
export PKG_CONFIG_PATH="${work}/usr/lib/${triplet}/pkgconfig"
for name in lithium-battey Lithium_Battey; do
  path="$(pkg-config --variable=plugin "${name}")"
  check "pkg-config ${name}: plugin is the staged plug-in (${path})" '[[ "${path}" -ef "${plugin}" ]]'
  # shellcheck disable=SC2046
  if "${cc}" -std=c11 -Wall -Wextra -Werror -o "${work}/host-${name}" "${src}/tests/packaging/consumer/host.c" \
       $(pkg-config --cflags "${name}") -DPLUGIN_PATH="\"${path}\"" $(pkg-config --libs "${name}"); then
    check "the pkg-config host (${name}) runs" '"${work}/host-${name}"'
  else
    echo "FAIL: the pkg-config host (${name}) does not build"
    fail=1
  fi
done
exit "${fail}"
