#!/usr/bin/env bash
# Builds this build's Debian package twice and checks it: the same bytes both times; the
# architecture, Multi-Arch and the libc6 dependency; a plug-in for that machine in its own folder
# below the multiarch folder, exporting exactly the listed functions and needing only the C
# runtime; the header, both pkg-config names and the CMake package configuration; lintian (when
# installed) with neither errors nor warnings.
#   check_deb.sh SOURCE_DIR BUILD_DIR DEB_ARCH TRIPLET ELF_MACHINE VERSION NM READELF EXPORTED_LIST
set -euo pipefail
src="$1" build="$(cd "$2" && pwd)" arch="$3" triplet="$4" machine="$5" version="$6" nm="$7" readelf="$8" expected="$9"

work="$(mktemp -d "${build}/package-check.XXXXXX")"
trap 'rm -rf "${work}"' EXIT

fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; fi; }

for run in 1 2; do
  "${src}/cmake/build_deb.sh" "${src}" "${build}" "${work}/out${run}" "${arch}" "${version}" "${readelf}" >/dev/null
done
deb="${work}/out1/lithium-battey_${version}_${arch}.deb"
[[ -f "${deb}" ]] || { echo "no package ${deb}:"; ls -l "${work}/out1"; exit 1; }
echo "package: $(basename "${deb}"), $(stat -c %s "${deb}") bytes"
check "two runs give the same bytes" 'cmp "${deb}" "${work}/out2/$(basename "${deb}")"'

field() { dpkg-deb -f "${deb}" "$1"; }
check "Architecture is ${arch}" '[[ "$(field Architecture)" == "${arch}" ]]'
check "Multi-Arch: same" '[[ "$(field Multi-Arch)" == "same" ]]'
check "Version ${version}" '[[ "$(field Version)" == "${version}" ]]'

dpkg-deb -x "${deb}" "${work}/root"
root="${work}/root"
lib="${root}/usr/lib/${triplet}/lithium-battey/libLithium_Battey.so"
check "the plug-in is in /usr/lib/${triplet}/lithium-battey" '[[ -f "${lib}" ]]'
check "the header is in /usr/include" '[[ -f "${root}/usr/include/Lithium_Battey.h" ]]'
check "copyright and changelog" '[[ -f "${root}/usr/share/doc/lithium-battey/copyright" && -f "${root}/usr/share/doc/lithium-battey/changelog.gz" ]]'
check "nothing outside /usr" '[[ "$(ls "${root}")" == "usr" ]]'
[[ -f "${lib}" ]] || exit 1

# The dependency: the newest C library version that any of the library's symbols is bound to.
newest="$("${readelf}" --dyn-syms --wide "${lib}" | grep -o '@GLIBC_[0-9.]*' | sed 's/@GLIBC_//' | sort -V | tail -n 1)"
echo "Depends: $(field Depends)"
check "Depends: libc6 (>= ${newest})" '[[ "$(field Depends)" == "libc6 (>= ${newest})" ]]'
if [[ "${arch}" == "$(dpkg --print-architecture)" ]] && command -v dpkg-shlibdeps >/dev/null; then
  mkdir -p "${work}/shlibdeps/debian"
  printf 'Source: lithium-battey\n\nPackage: lithium-battey\nArchitecture: any\n' > "${work}/shlibdeps/debian/control"
  shlibdeps="$(cd "${work}/shlibdeps" && dpkg-shlibdeps -O "${lib}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')"
  check "the same as dpkg-shlibdeps (${shlibdeps})" '[[ "$(field Depends)" == "${shlibdeps}" ]]'
fi

got_machine="$("${readelf}" -h "${lib}" | sed -n 's/^ *Machine: *//p')"
check "an ELF shared library for ${machine} (${got_machine})" '[[ "${got_machine}" == "${machine}" ]] && "${readelf}" -h "${lib}" | grep -q "DYN (Shared object file)"'
exported="$("${nm}" -D --defined-only "${lib}" | awk '$2 != "A" {sub(/@.*/, "", $3); print $3}' | sort)"
if [[ "${exported}" != "$(sort "${expected}")" ]]; then
  echo "FAIL: exports differ from $(basename "${expected}")"
  diff <(sort "${expected}") <(echo "${exported}") || true
  fail=1
fi
needed="$("${readelf}" -d "${lib}" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')"
check "needs libc.so.6 alone (needs: ${needed})" '[[ "${needed}" == "libc.so.6 " ]]'

pcdir="${root}/usr/lib/${triplet}/pkgconfig"
for name in lithium-battey Lithium_Battey; do
  check "pkg-config ${name} names the installed plug-in" '[[ "$(PKG_CONFIG_PATH="${pcdir}" pkg-config --variable=plugin "${name}")" == "/usr/lib/${triplet}/lithium-battey/libLithium_Battey.so" ]]'
  check "pkg-config ${name} does not link the plug-in" '! PKG_CONFIG_PATH="${pcdir}" pkg-config --libs "${name}" | grep -q Lithium_Battey'
done
check "the CMake package configuration" '[[ -f "${root}/usr/lib/${triplet}/cmake/Lithium_Battey/Lithium_BatteyConfig.cmake" ]]'

if command -v lintian >/dev/null; then
  tags="$(lintian "${deb}" 2>/dev/null || true)"
  [[ -z "${tags}" ]] || echo "${tags}"
  count="$(grep -c '^[EW]:' <<<"${tags}" || true)"
  echo "lintian: ${count} errors and warnings"
  check "lintian: no errors, no warnings" '[[ "${count}" == 0 ]]'
else
  echo "lintian is not installed: not run"
fi
exit "${fail}"
