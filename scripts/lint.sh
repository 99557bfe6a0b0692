#!/usr/bin/env bash
# Lints the plug-in's sources (src/ and include/), the tools (tools/), the test side's own
# helpers (testkit/) and the measuring site (testbed/site/), and fails on any finding:
#   clang-tidy  with the checks of the nearest .clang-tidy (the plug-in's at the top, the
#               command-line code's in tools/, which testkit/ and testbed/ share), every
#               warning an error, each file a job of its own, with the compile commands of the
#               native build (configured here when missing);
#   cppcheck    over the same sources, the plug-in and the tools each with their own include
#               folders, false positives suppressed by name in scripts/cppcheck.supp.
#   scripts/lint.sh [build-dir]     (default build/native; LINT_JOBS=N for N jobs at once)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/native}
jobs=${LINT_JOBS:-$(nproc)}
tidy=${CLANG_TIDY:-clang-tidy}
for tool in "${tidy}" cppcheck; do
  command -v "${tool}" >/dev/null || { echo "lint: ${tool} not found" >&2; exit 2; }
done
[[ -f ${build}/compile_commands.json ]] || cmake --preset native >/dev/null

mapfile -t plugin < <(git ls-files -- 'src/*.cpp')
mapfile -t tools < <(git ls-files -- 'tools/*.cpp' 'testkit/*.cpp' 'testbed/site/*.cpp')
status=0

out=$(mktemp -d "${TMPDIR:-/tmp}/drv0960-lint-XXXXXX")
trap 'rm -rf "${out}"' EXIT

# clang-tidy: one process per unit, the largest first so that the long ones do not start last;
# the headers of the tree are checked through the units that include them.
export tidy build out
if ! ls -S -- "${plugin[@]}" "${tools[@]}" | tr '\n' '\0' | xargs -0 -P "${jobs}" -I{} sh -c \
    '"${tidy}" -p "${build}" --quiet --warnings-as-errors="*" "$1" >"${out}/$(echo "$1" | tr / _).log" 2>&1' _ {}; then
  status=1
fi
grep -h -E '(warning|error):' "${out}"/*.log | sort -u || true
units=$((${#plugin[@]} + ${#tools[@]}))
((status == 0)) && echo "lint: clang-tidy clean on ${units} units" || echo "lint: clang-tidy found the above"

# cppcheck: the tree's include folders only; it does not need the system headers (nor CLI11 and
# nlohmann-json, which the tools take from the system).
cppcheck_over() {
  cppcheck --quiet --error-exitcode=1 --inline-suppr -j "${jobs}" --std=c++20 --language=c++ \
    --enable=warning,style,performance,portability --suppressions-list=scripts/cppcheck.supp \
    --template='{file}:{line}: {severity} [{id}] {message}' "$@"
}
checked=0
cppcheck_over -I include -I src "${plugin[@]}" || checked=1
cppcheck_over -I include -I . -I tools -I testkit -I testbed "${tools[@]}" || checked=1
if ((checked == 0)); then
  echo "lint: cppcheck clean on ${units} units"
else
  echo "lint: cppcheck found the above"
  status=1
fi
exit "${status}"
