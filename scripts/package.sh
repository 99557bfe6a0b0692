#!/usr/bin/env bash
# Builds the Debian packages of the plug-in from the release presets into out/:
#   out/lithium-battey_<version>_armhf.deb   for the board (cross-built)
#   out/lithium-battey_<version>_amd64.deb   for x86-64 hosts and test benches
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p out
for preset in release-armhf release; do
  cmake --preset "${preset}" >/dev/null
  cmake --build "build/${preset}" -j4 --target Lithium_Battey
  (cd "build/${preset}" && cpack --config CPackConfig.cmake >/dev/null)
  cp "build/${preset}"/packages/lithium-battey_*.deb out/
done
ls -l out/*.deb
