#!/usr/bin/env bash
# Builds and runs the whole suite in every configuration; fails when any of them fails.
#   native    g++, warnings as errors
#   sanitize  g++ with AddressSanitizer and UndefinedBehaviorSanitizer (float-cast-overflow too)
#   armhf     arm-linux-gnueabihf-g++, every test under qemu-arm
#   fuzz      clang with libFuzzer: every fuzz target replays its corpus and runs 15 s bounded
# and first the format check of the C and C++ sources (scripts/check-format.sh), the layers' check
# of their includes (scripts/check-includes.sh: no include runs back up a layer), then the lint of
# everything that builds (scripts/lint.sh: clang-tidy, cppcheck, shellcheck and pyflakes3, any
# finding fails).
set -euo pipefail
cd "$(dirname "$0")/.."

# Twice as many tests at once as the machine has cores: many tests wait on a line or a pseudo-
# terminal most of their time, and the timing tests' margins hold at this load.
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(($(nproc) * 2))}"

# CI runs this command on a machine of two cores: the whole run should stay within this there.
aim_minutes=20

failed=()
took=()  # "stage:seconds", printed at the end
used=()  # "stage:seconds" of CPU, user and system, of the stage's programs
# The CPU seconds of every program this script has started and waited for, so far: the children's
# user and system times of this shell, in clock ticks (fields 16 and 17 of its /proc stat line).
ticks=$(getconf CLK_TCK)
children_cpu() {
  local f
  read -r -a f <"/proc/$$/stat"
  echo $(((f[15] + f[16]) / ticks))
}
current="" started=0 cpu_started=0
stage_end() {
  local cpu
  cpu=$(children_cpu)
  took+=("${current}:$((SECONDS - started))s")
  used+=("${current}:$((cpu - cpu_started))s")
}
stage() {
  [[ -z "${current}" ]] || stage_end
  current=$1 started=${SECONDS} cpu_started=$(children_cpu)
  echo "=== $1 ==="
}
stage format
if ! ./scripts/check-format.sh; then
  failed+=(format)
fi
stage includes
if ! ./scripts/check-includes.sh; then
  failed+=(includes)
fi
stage lint
if ! ./scripts/lint.sh; then
  failed+=(lint)
fi
for preset in native sanitize armhf fuzz; do
  stage "${preset}"
  if ! cmake --workflow --preset "${preset}"; then
    failed+=("${preset}")
  fi
done

stage_end
echo "times: ${took[*]}"
echo "CPU times: ${used[*]}"
echo "whole run: $((SECONDS / 60)) min $((SECONDS % 60)) s (the aim: under ${aim_minutes} min on two cores)"
if ((${#failed[@]})); then
  echo "FAILED configurations: ${failed[*]}"
  exit 1
fi
echo "all configurations passed"
