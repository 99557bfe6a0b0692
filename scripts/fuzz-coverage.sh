#!/usr/bin/env bash
# Line coverage of the plug-in's sources reached by the fuzz corpora: every target is built with
# clang's source-based coverage and replays the committed seeds and regression inputs, and with
# --work also what the local runs gathered in build/fuzz/fuzz-work.
#
#   scripts/fuzz-coverage.sh [--work]
#
# Prints llvm-cov's report for src/analyser, src/codec, src/scheduler and src/files; the HTML report lands
# in build/fuzz-coverage/report/.
set -euo pipefail
cd "$(dirname "$0")/.."

with_work=0
[[ "${1:-}" == "--work" ]] && with_work=1

cmake --preset fuzz-coverage >/dev/null
cmake --build build/fuzz-coverage -j4
out=build/fuzz-coverage/profiles
rm -rf "$out"
mkdir -p "$out"

objects=()
for t in data_analyse cmd_send frame_codec info_decode request_file; do
  bin=build/fuzz-coverage/fuzz/fuzz_$t
  inputs=("fuzz/corpus/$t")
  [[ -d "fuzz/regressions/$t" ]] && inputs+=("fuzz/regressions/$t")
  ((with_work)) && [[ -d "build/fuzz/fuzz-work/$t" ]] && inputs+=("build/fuzz/fuzz-work/$t")
  LLVM_PROFILE_FILE="$out/$t.profraw" "$bin" -runs=0 -close_fd_mask=1 -max_len=4200 "${inputs[@]}" 2>/dev/null ||
    echo "warning: fuzz_$t stopped on an input (run scripts/fuzz-long.sh $t to see it); its coverage is partial"
  objects+=(-object "$bin")
done
llvm-profdata-14 merge -sparse "$out"/*.profraw -o "$out/all.profdata"
sources=(src/analyser src/codec src/scheduler src/files)
llvm-cov-14 report "${objects[@]:1}" -instr-profile="$out/all.profdata" "${sources[@]}"
llvm-cov-14 show "${objects[@]:1}" -instr-profile="$out/all.profdata" -format=html \
  -output-dir=build/fuzz-coverage/report "${sources[@]}" >/dev/null
echo "HTML report: build/fuzz-coverage/report/index.html"
