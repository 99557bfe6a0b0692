#!/usr/bin/env bash
# Lints the plug-in's sources (src/ and include/) and fails on any finding:
#   clang-tidy  with the checks of .clang-tidy, every warning an error, each file a job of its own,
#               with the compile commands of the native build (configured here when missing);
#   cppcheck    over the same sources, false positives suppressed by name in scripts/cppcheck.supp.
#   scripts/lint.sh [build-dir]     (default build/native)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/native}
jobs=${LINT_JOBS:-$(nproc)}
tidy=${CLANG_TIDY:-clang-tidy}
for tool in "${tidy}" cppcheck; do
  command -v "${tool}" >/dev/null || { echo "lint: ${tool} not found" >&2; exit 2; }
done
[[ -f ${build}/compile_commands.json ]] || cmake --preset native >/dev/null

mapfile -t units < <(git ls-files -- 'src/*.cpp')
status=0

out=$(mktemp -d "${TMPDIR:-/tmp}/drv0960-lint-XXXXXX")
trap 'rm -rf "${out}"' EXIT

# clang-tidy: one process per unit; the headers of src/ and include/ are checked through them.
export tidy build out
if ! printf '%s\0' "${units[@]}" | xargs -0 -P "${jobs}" -I{} sh -c \
    '"${tidy}" -p "${build}" --quiet --warnings-as-errors="*" "$1" >"${out}/$(echo "$1" | tr / _).log" 2>&1' _ {}; then
  status=1
fi
grep -h -E '(warning|error):' "${out}"/*.log | sort -u || true
((status == 0)) && echo "lint: clang-tidy clean on ${#units[@]} units" || echo "lint: clang-tidy found the above"

# cppcheck: the same units with the tree's include folders; it does not need the system headers.
if ! cppcheck --quiet --error-exitcode=1 --inline-suppr -j "${jobs}" --std=c++20 --language=c++ \
    --enable=warning,style,performance,portability --suppressions-list=scripts/cppcheck.supp \
    -I include -I src --template='{file}:{line}: {severity} [{id}] {message}' "${units[@]}"; then
  echo "lint: cppcheck found the above"
  status=1
else
  echo "lint: cppcheck clean on ${#units[@]} units"
fi
exit "${status}"
