#!/usr/bin/env bash
# A longer fuzzing run of one target or of all, outside the test suite.
#
#   scripts/fuzz-long.sh [--time SECONDS | --runs N] [--workers W] [TARGET...]
#
# TARGET: data_analyse, cmd_send, frame_codec, info_decode, request_file (default: all, in turn).
# Defaults: --time 600, one worker. New inputs gather in build/fuzz/fuzz-work/<target>, crashes
# in build/fuzz/fuzz-artifacts/; minimise a crash with
#   build/fuzz/fuzz/fuzz_<target> -minimize_crash=1 -runs=100000 <crash file>
# and commit it under fuzz/regressions/<target>/ (the test suite replays that folder).
set -euo pipefail
cd "$(dirname "$0")/.."

limit=(-max_total_time=600)
workers=1
targets=()
while (($#)); do
  case "$1" in
    --time) limit=(-max_total_time="$2"); shift 2 ;;
    --runs) limit=(-runs="$2"); shift 2 ;;
    --workers) workers="$2"; shift 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
((${#targets[@]})) || targets=(data_analyse cmd_send frame_codec info_decode request_file)

cmake --preset fuzz >/dev/null
cmake --build build/fuzz -j4

declare -A max_len=([data_analyse]=4200 [cmd_send]=400 [frame_codec]=300 [info_decode]=16 [request_file]=600)
for t in "${targets[@]}"; do
  work=build/fuzz/fuzz-work/$t
  artifacts=build/fuzz/fuzz-artifacts
  mkdir -p "$work" "$artifacts"
  parallel=()
  if ((workers > 1)); then parallel=(-jobs="$workers" -workers="$workers"); fi
  echo "=== $t ${limit[*]} workers=$workers"
  "build/fuzz/fuzz/fuzz_$t" "${limit[@]}" "${parallel[@]}" -max_len="${max_len[$t]}" -timeout=10 \
    -rss_limit_mb=2048 -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$artifacts/$t-" \
    "$work" "fuzz/corpus/$t"
done
