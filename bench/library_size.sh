#!/usr/bin/env bash
# Builds the release library for x86-64 and for the board (presets release and release-armhf)
# and prints the size of each once stripped; exits 1 when the board's is above 64 KiB.
set -euo pipefail
cd "$(dirname "$0")/.."

limit=65536
status=0
for preset in release release-armhf; do
  cmake --preset "${preset}" >/dev/null
  cmake --build "build/${preset}" -j4 --target Lithium_Battey >/dev/null
  strip="strip"
  [[ ${preset} == *armhf ]] && strip=arm-linux-gnueabihf-strip
  stripped=build/${preset}/libLithium_Battey.stripped.so
  "${strip}" -o "${stripped}" "build/${preset}/src/libLithium_Battey.so"
  size=$(stat -c %s "${stripped}")
  note=""
  if [[ ${preset} == *armhf ]]; then
    note=" (limit ${limit})"
    ((size <= limit)) || status=1
  fi
  echo "${preset}: stripped libLithium_Battey.so ${size} bytes${note}"
done
exit "${status}"
