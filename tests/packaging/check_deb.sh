#!/usr/bin/env bash
# Builds this build's Debian package with CPack and checks what is in it: the architecture, a
# shared library for that machine exporting exactly the listed functions and needing only the C
# runtime, the public header and the pkg-config file.
#   check_deb.sh CPACK BUILD_DIR DEB_ARCH ELF_MACHINE NM READELF EXPORTED_LIST
set -euo pipefail
cpack="$1" build="$(cd "$2" && pwd)" arch="$3" machine="$4" nm="$5" readelf="$6" expected="$7"

work="$(mktemp -d "${build}/package-check.XXXXXX")"
trap 'rm -rf "${work}"' EXIT

(cd "${build}" && "${cpack}" --config CPackConfig.cmake -B "${work}/out" > "${work}/cpack.log") ||
  { cat "${work}/cpack.log"; exit 1; }
debs=("${work}"/out/lithium-battey_*_"${arch}".deb)
[[ -f "${debs[0]}" ]] || { echo "no ${arch} package in ${work}/out:"; ls -l "${work}/out"; exit 1; }
deb="${debs[0]}"
echo "package: $(basename "${deb}")"

fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; fi; }

check "Architecture is ${arch}" '[[ "$(dpkg-deb -f "${deb}" Architecture)" == "${arch}" ]]'
dpkg-deb -x "${deb}" "${work}/root"
lib="${work}/root/usr/lib/libLithium_Battey.so"
check "the library is in /usr/lib" '[[ -f "${lib}" ]]'
check "the header is in /usr/include" '[[ -f "${work}/root/usr/include/Lithium_Battey.h" ]]'
check "the pkg-config file is in /usr/lib/pkgconfig" '[[ -f "${work}/root/usr/lib/pkgconfig/Lithium_Battey.pc" ]]'
[[ -f "${lib}" ]] || exit 1

got_machine="$("${readelf}" -h "${lib}" | sed -n 's/^ *Machine: *//p')"
echo "machine: ${got_machine}"
check "an ELF shared library for ${machine}" '[[ "${got_machine}" == "${machine}" ]] && "${readelf}" -h "${lib}" | grep -q "DYN (Shared object file)"'

exported="$("${nm}" -D --defined-only "${lib}" | awk '$2 != "A" {sub(/@.*/, "", $3); print $3}' | sort)"
want="$(sort "${expected}")"
if [[ "${exported}" != "${want}" ]]; then
  echo "FAIL: exports differ from $(basename "${expected}")"
  diff <(echo "${want}") <(echo "${exported}") || true
  fail=1
fi
echo "exports: $(echo ${exported})"

needed="$("${readelf}" -d "${lib}" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')"
check "needs libc.so.6 alone (needs: ${needed})" '[[ "${needed}" == "libc.so.6 " ]]'

check "pkg-config names the plug-in" '[[ "$(PKG_CONFIG_PATH="${work}/root/usr/lib/pkgconfig" pkg-config --variable=plugin Lithium_Battey)" -ef "${lib}" ]]'
exit "${fail}"
