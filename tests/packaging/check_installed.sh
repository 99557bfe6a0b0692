#!/usr/bin/env bash
# On a machine of the package's architecture, as root (not part of the test command: it changes
# the system's package database): installs the package with dpkg -i, builds the example host
# against the installed files through pkg-config and through find_package, runs both; with the
# tools package, installs it too and checks that man finds both manual pages and that hostsim
# finds the installed signal map; purges the packages and checks that none of their files or
# folders of their own is left.
#   check_installed.sh PACKAGE.deb [TOOLS.deb]
set -euo pipefail
deb="$(realpath "$1")" tools="${2:+$(realpath "$2")}" src="$(realpath "$(dirname "$0")/../..")"
host_c="${src}/tests/packaging/consumer/host.c"
[[ "$(id -u)" == 0 ]] || { echo "check_installed.sh: run as root" >&2; exit 2; }
for package in lithium-battey lithium-battey-tools; do
  if dpkg -s "${package}" >/dev/null 2>&1; then
    echo "check_installed.sh: ${package} is installed already; not touching it" >&2
    exit 2
  fi
done
work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT
# The host loads the plug-in: a stand-in date first on PATH, whatever it does.
mkdir "${work}/bin" && printf '#!/bin/sh\nexit 0\n' > "${work}/bin/date" && chmod 0755 "${work}/bin/date"
export PATH="${work}/bin:${PATH}"

fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; fi; }

dpkg -i "${deb}"
plugin="$(pkg-config --variable=plugin lithium-battey)"
echo "installed; plugin=${plugin}"
check "the plug-in is where pkg-config says" '[[ -f "${plugin}" ]]'
check "pkg-config host builds" 'cc -std=c11 -Wall -Werror -o "${work}/host-pc" "${host_c}" $(pkg-config --cflags lithium-battey) -DPLUGIN_PATH="\"${plugin}\"" $(pkg-config --libs lithium-battey)'
check "pkg-config host runs" '"${work}/host-pc"'
mkdir "${work}/cmake"
cat > "${work}/cmake/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(installed_host LANGUAGES C)
add_subdirectory(${src}/tests/packaging/consumer consumer)
CMAKE
check "find_package host builds" 'cmake -S "${work}/cmake" -B "${work}/cmake/build" -G Ninja >/dev/null && cmake --build "${work}/cmake/build" >/dev/null'
check "find_package host runs" '"${work}/cmake/build/consumer/host"'

debs=("${deb}")
if [[ -n "${tools}" ]]; then
  debs+=("${tools}")
  dpkg -i "${tools}"
  for program in hostsim devsim; do
    check "man ${program} shows its page" 'man -P cat "${program}" 2>/dev/null | grep -q "^NAME"'
    check "${program} --version runs" '"/usr/bin/${program}" --version | grep -q "^${program} "'
  done
  listed="$(/usr/bin/hostsim --signals 2>&1)"
  listed="${listed%%$'\n'*}"
  check "hostsim finds the installed map (${listed})" '[[ "$(realpath -m "${listed#signal map }")" == /usr/share/lithium-battey/signals.json ]]'
  dpkg -P lithium-battey-tools
fi

dpkg -P lithium-battey
left=""
while read -r path; do
  [[ -e "/${path}" ]] && ! dpkg -S "/${path}" >/dev/null 2>&1 && left+=" /${path}"
done < <(for d in "${debs[@]}"; do dpkg-deb -c "${d}"; done | awk '{print $6}' | sed 's|^\./||; s|/$||' | grep -v '^$' | sort -u)
check "nothing of the packages is left (left:${left})" '[[ -z "${left}" ]]'
check "dpkg knows them no more" '! dpkg -s lithium-battey >/dev/null 2>&1 && ! dpkg -s lithium-battey-tools >/dev/null 2>&1'
exit "${fail}"
