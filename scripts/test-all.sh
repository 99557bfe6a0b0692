#!/usr/bin/env bash
# Builds and runs the whole suite in every configuration; fails when any of them fails.
#   native    g++, warnings as errors
#   sanitize  g++ with AddressSanitizer and UndefinedBehaviorSanitizer (float-cast-overflow too)
#   armhf     arm-linux-gnueabihf-g++, every test under qemu-arm
set -euo pipefail
cd "$(dirname "$0")/.."

failed=()
for preset in native sanitize armhf; do
  echo "=== ${preset} ==="
  if ! cmake --workflow --preset "${preset}"; then
    failed+=("${preset}")
  fi
done

if ((${#failed[@]})); then
  echo "FAILED configurations: ${failed[*]}"
  exit 1
fi
echo "all configurations passed"
