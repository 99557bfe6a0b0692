#!/usr/bin/env bash
# Builds the Debian packages from the release presets, and the source archive, into out/:
#   out/lithium-battey_<version>_armhf.deb         the plug-in for the board (cross-built)
#   out/lithium-battey_<version>_amd64.deb         the plug-in for x86-64 hosts and test benches
#   out/lithium-battey-tools_<version>_<arch>.deb  hostsim and devsim, for both
#   out/lithium-battey-<version>.tar.xz            the sources (cmake/source_archive.sh)
# The same sources give the same bytes, whatever the umask and wherever they lie: the release time
# is the last commit's, or the one the source archive carries, so this script run inside the
# unpacked archive gives the packages and the archive that the git checkout gave. The two plug-in
# packages are Multi-Arch: same; the files they share are checked to be identical, so that both
# can be installed side by side.
set -euo pipefail
cd "$(dirname "$0")/.."
SOURCE_DATE_EPOCH="$(cmake/release_time.sh .)"
export SOURCE_DATE_EPOCH
mkdir -p out
plugins=()
for preset in release-armhf release; do
  cmake --preset "${preset}" >/dev/null
  cmake --build "build/${preset}" -j4 --target Lithium_Battey
  readelf="$(sed -n 's/^CMAKE_READELF:FILEPATH=//p' "build/${preset}/CMakeCache.txt")"
  tests/surface/check_glibc_versions.sh "${readelf}" "build/${preset}/src/libLithium_Battey.so" 2.28
  rm -rf "build/${preset}/packages"
  cmake --build "build/${preset}" -j4 --target deb
  for deb in "build/${preset}"/packages/*.deb; do
    install -m 0644 "${deb}" out/
    if [[ "$(dpkg-deb -f "${deb}" Package)" == lithium-battey ]]; then plugins+=("out/$(basename "${deb}")"); fi
  done
done

# Files at the same path in both plug-in packages must be the same bytes.
work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT
for deb in "${plugins[@]}"; do
  dpkg-deb -x "${deb}" "${work}/$(basename "${deb}")"
done
shared="$(cd "${work}" && find . -mindepth 2 -type f | cut -d/ -f3- | sort | uniq -d)"
for f in ${shared}; do
  cmp "${work}/$(basename "${plugins[0]}")/${f}" "${work}/$(basename "${plugins[1]}")/${f}" ||
    { echo "package.sh: ${f} differs between the packages: they cannot be installed side by side" >&2; exit 1; }
done

version="$(dpkg-deb -f "${plugins[0]}" Version)"
cmake/source_archive.sh . "${version}" "${work}/source.tar.xz"
install -m 0644 "${work}/source.tar.xz" "out/lithium-battey-${version}.tar.xz"
ls -l out/
