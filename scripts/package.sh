#!/usr/bin/env bash
# Builds the Debian packages of the plug-in from the release presets, and the source archive,
# into out/:
#   out/lithium-battey_<version>_armhf.deb   for the board (cross-built)
#   out/lithium-battey_<version>_amd64.deb   for x86-64 hosts and test benches
#   out/lithium-battey-<version>.tar.xz      the committed sources (git archive of HEAD)
# The same commit gives the same bytes: SOURCE_DATE_EPOCH is the time of the last commit. The
# two packages are Multi-Arch: same; the files they share are checked to be identical, so that
# both can be installed side by side.
set -euo pipefail
cd "$(dirname "$0")/.."
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}"
mkdir -p out
debs=()
for preset in release-armhf release; do
  cmake --preset "${preset}" >/dev/null
  cmake --build "build/${preset}" -j4 --target Lithium_Battey
  readelf="$(sed -n 's/^CMAKE_READELF:FILEPATH=//p' "build/${preset}/CMakeCache.txt")"
  tests/surface/check_glibc_versions.sh "${readelf}" "build/${preset}/src/libLithium_Battey.so" 2.28
  cmake --build "build/${preset}" --target deb
  for deb in "build/${preset}"/packages/lithium-battey_*.deb; do
    cp "${deb}" out/
    debs+=("out/$(basename "${deb}")")
  done
done

# Files at the same path in both packages must be the same bytes.
work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT
for deb in "${debs[@]}"; do
  dpkg-deb -x "${deb}" "${work}/$(basename "${deb}")"
done
shared="$(cd "${work}" && find . -mindepth 2 -type f | cut -d/ -f3- | sort | uniq -d)"
for f in ${shared}; do
  cmp "${work}/$(basename "${debs[0]}")/${f}" "${work}/$(basename "${debs[1]}")/${f}" ||
    { echo "package.sh: ${f} differs between the packages: they cannot be installed side by side" >&2; exit 1; }
done

version="$(dpkg-deb -f "${debs[0]}" Version)"
git archive --format=tar --prefix="lithium-battey-${version}/" HEAD | xz -9 > "out/lithium-battey-${version}.tar.xz"
ls -l out/
