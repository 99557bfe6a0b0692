#!/usr/bin/env bash
# Builds this build's Debian packages twice, under umask 022 and 077, and checks them: the same
# bytes both times. The plug-in's: the architecture, Multi-Arch and the libc6 dependency; a
# plug-in for that machine in its own folder below the multiarch folder, exporting exactly the
# listed functions and needing only the C runtime; the header, both pkg-config names and the
# CMake package configuration. The tools': both programs for that machine, naming no folder of
# the build, each with a manual page made from its --help; Depends as dpkg-shlibdeps gives them;
# both programs for Debian 11 (no version need above its C library and C++ runtime, a Depends its
# packages meet); natively, the packaged hostsim finds the packaged signal map and takes no extra argument.
# lintian (when installed) with neither errors nor warnings on both.
#   check_deb.sh SOURCE_DIR BUILD_DIR DEB_ARCH TRIPLET ELF_MACHINE VERSION NM READELF EXPORTED_LIST
set -euo pipefail
src="$(cd "$1" && pwd -P)" build="$(cd "$2" && pwd)" arch="$3" triplet="$4" machine="$5" version="$6" nm="$7" readelf="$8" expected="$9"

work="$(mktemp -d "${build}/package-check.XXXXXX")"
trap 'rm -rf "${work}"' EXIT

fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; fi; }

(umask 022 && "${src}/cmake/build_deb.sh" "${src}" "${build}" "${work}/out1" "${arch}" "${version}" "${readelf}" >/dev/null)
(umask 077 && "${src}/cmake/build_deb.sh" "${src}" "${build}" "${work}/out2" "${arch}" "${version}" "${readelf}" >/dev/null)
deb="${work}/out1/lithium-battey_${version}_${arch}.deb"
tools="${work}/out1/lithium-battey-tools_${version}_${arch}.deb"
for d in "${deb}" "${tools}"; do
  [[ -f "${d}" ]] || { echo "no package ${d}:"; ls -l "${work}/out1"; exit 1; }
  echo "package: $(basename "${d}"), $(stat -c %s "${d}") bytes"
  check "$(basename "${d}"): the same bytes under umask 022 and 077" 'cmp "${d}" "${work}/out2/$(basename "${d}")"'
done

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

# ---- the tools package
tfield() { dpkg-deb -f "${tools}" "$1"; }
check "tools: Architecture is ${arch}" '[[ "$(tfield Architecture)" == "${arch}" ]]'
check "tools: Version ${version}" '[[ "$(tfield Version)" == "${version}" ]]'
troot="${work}/tools-root"
dpkg-deb -x "${tools}" "${troot}"
for program in hostsim devsim; do
  exe="${troot}/usr/bin/${program}"
  check "tools: /usr/bin/${program}, mode 0755" '[[ "$(stat -c %a "${exe}")" == 755 ]]'
  got_machine="$("${readelf}" -h "${exe}" | sed -n 's/^ *Machine: *//p')"
  check "tools: ${program} is a program for ${machine} (${got_machine})" '[[ "${got_machine}" == "${machine}" ]]'
  check "tools: ${program} names no folder of the build" '! grep -qaF -e "${src}" -e "${build}" "${exe}"'
  page="${troot}/usr/share/man/man1/${program}.1.gz"
  source_text="$(zcat "${page}")"
  check "tools: ${program}(1) in section 1, named ${program}" 'grep -q "^\.TH ${program^^} \"1\"" <<<"${source_text}" && grep -q "^${program} \\\\- " <<<"${source_text}"'
  check "tools: ${program}(1) renders without warnings" '[[ -z "$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 "${page}" 2>&1 >/dev/null)" ]]'
done
check "tools: copyright and changelog" '[[ -f "${troot}/usr/share/doc/lithium-battey-tools/copyright" && -f "${troot}/usr/share/doc/lithium-battey-tools/changelog.gz" ]]'
echo "tools Depends: $(tfield Depends)"
glibc_need="$("${readelf}" -V --wide "${troot}/usr/bin/hostsim" "${troot}/usr/bin/devsim" | grep -o 'Name: GLIBC_[0-9.]*' | sed 's/.*GLIBC_//' | sort -V | tail -n 1)"
check "tools: Depends has libc6 (>= ${glibc_need})" '[[ "$(tfield Depends)" == *"libc6 (>= ${glibc_need})"* ]]'

# The tools run on Debian 11 (glibc 2.31, libstdc++ 10): no version need of either program above
# what Debian 11 has, and a Depends that Debian 11's packages meet.
debian11_needs=("GLIBC 2.31" "GLIBCXX 3.4.28" "CXXABI 1.3.12")
debian11_packages=("libc6 2.31-13" "libgcc-s1 10.2.1-6" "libstdc++6 10.2.1-6")
for program in hostsim devsim; do
  needs="$("${readelf}" -V --wide "${troot}/usr/bin/${program}" |
    awk '/^Version needs section/ {on = 1; next} /^Version/ {on = 0} on' | grep -o 'Name: [A-Z]*_[0-9.]*' | sed 's/Name: //')"
  [[ -n "${needs}" ]] || { echo "FAIL: tools: ${program} shows no version needs"; fail=1; }
  for limit in "${debian11_needs[@]}"; do
    read -r name newest <<<"${limit}"
    above="$({ grep "^${name}_" <<<"${needs}" || true; } | sed "s/^${name}_//" | while read -r v; do
      [[ "$(printf '%s\n%s\n' "${v}" "${newest}" | sort -V | tail -n 1)" == "${newest}" ]] || printf ' %s' "${name}_${v}"; done)"
    check "tools: ${program} needs nothing above ${name}_${newest} (above:${above:- none})" '[[ -z "${above}" ]]'
  done
done
unmet=""
IFS=',' read -ra relations <<<"$(tfield Depends)"
for relation in "${relations[@]}"; do
  read -r package op wanted <<<"${relation//[()]/}"
  known=""
  for entry in "${debian11_packages[@]}"; do
    [[ "${entry%% *}" == "${package}" ]] && known="${entry#* }"
  done
  if [[ -z "${known}" ]] || { [[ -n "${op}" ]] && ! dpkg --compare-versions "${known}" "${op}" "${wanted}"; }; then
    unmet+=" ${relation}"
  fi
done
check "tools: Depends ($(tfield Depends)) is met by Debian 11's packages (unmet:${unmet:- none})" '[[ -z "${unmet}" ]]'
if [[ "${arch}" == "$(dpkg --print-architecture)" ]]; then
  mkdir -p "${work}/tools-shlibdeps/debian"
  printf 'Source: lithium-battey\n\nPackage: lithium-battey-tools\nArchitecture: any\n' > "${work}/tools-shlibdeps/debian/control"
  shlibdeps="$(cd "${work}/tools-shlibdeps" && dpkg-shlibdeps -O "${troot}/usr/bin/hostsim" "${troot}/usr/bin/devsim" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')"
  check "tools: Depends the same as dpkg-shlibdeps (${shlibdeps})" '[[ "$(tfield Depends)" == "${shlibdeps}" ]]'

  # Both packages unpacked into one root, as installed: hostsim finds the map relative to itself.
  dpkg-deb -x "${deb}" "${troot}"
  listed="$("${troot}/usr/bin/hostsim" --signals 2>&1)"
  listed="${listed%%$'\n'*}"
  check "tools: the packaged hostsim finds the packaged map (${listed})" '[[ "${listed}" == "signal map ${troot}/usr/bin/../share/lithium-battey/signals.json" ]]'
  for program in hostsim devsim; do
    # Every option of --help is in the manual page (where options are written \-\-name).
    missing=""
    source_text="$(zcat "${troot}/usr/share/man/man1/${program}.1.gz")"
    for option in $("${troot}/usr/bin/${program}" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
      grep -qF -- "${option//-/\\-}" <<<"${source_text}" || missing+=" ${option}"
    done
    check "tools: ${program}(1) has every option of ${program} --help (missing:${missing})" '[[ -z "${missing}" ]]'
    for extra in "--version extra" "--help extra"; do
      # shellcheck disable=SC2086
      check "tools: ${program} ${extra} is exit 2" '"${troot}/usr/bin/${program}" ${extra} >/dev/null 2>&1; [[ $? == 2 ]]'
    done
  done
fi

if command -v lintian >/dev/null; then
  tags="$(lintian "${deb}" "${tools}" 2>/dev/null || true)"
  [[ -z "${tags}" ]] || echo "${tags}"
  count="$(grep -c '^[EW]:' <<<"${tags}" || true)"
  echo "lintian: ${count} errors and warnings"
  check "lintian: no errors, no warnings" '[[ "${count}" == 0 ]]'
else
  echo "lintian is not installed: not run"
fi
exit "${fail}"
