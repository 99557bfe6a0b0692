#!/usr/bin/env bash
# Lints everything that builds, and fails on any finding:
#   clang-tidy  over the plug-in (src/, include/ through it), the tools (tools/), the test side's
#               helpers (testkit/) and the measuring site (testbed/site/), the tests (tests/), the fuzz targets and their harness (fuzz/, testbed/harness/) and the
#               benchmarks (bench/), each file with the checks of the nearest .clang-tidy (the
#               plug-in's at the top; the command-line code's in tools/, which testkit/ shares;
#               the test side's in tests/, which bench/ shares; the fuzz targets' in fuzz/), every
#               warning an error, each file a job of its own, with the compile commands of the
#               native build (of the fuzz build for fuzz/; each configured here when missing);
#   cppcheck    over the plug-in, the tools and testkit, each with their own include folders,
#               false positives suppressed by name in scripts/cppcheck.supp;
#   hostsim     no source over 500 lines, no function over 60 (tools/hostsim/.clang-tidy);
#   ShellCheck  over every shell script (*.sh, and tracked files that start with a shell's #!);
#   pyflakes3   over every Python script (*.py, and tracked files that start with python's #!).
# The file lists are the tracked files that match, so a new file is linted once it is added.
#   scripts/lint.sh [build-dir [fuzz-build-dir]]   (default build/native and build/fuzz;
#                                                   LINT_JOBS=N for N clang-tidy jobs at once)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/native}
fuzz_build=${2:-build/fuzz}
jobs=${LINT_JOBS:-$(nproc)}
tidy=${CLANG_TIDY:-clang-tidy}
for tool in "${tidy}" cppcheck shellcheck pyflakes3; do
  command -v "${tool}" >/dev/null || { echo "lint: ${tool} not found" >&2; exit 2; }
done
[[ -f ${build}/compile_commands.json ]] || cmake --preset native >/dev/null
[[ -f ${fuzz_build}/compile_commands.json ]] || cmake --preset fuzz >/dev/null
# Sources that include what the build generates (the host contract's code blocks) need it made.
cmake --build "${build}" --target drv0960_generated_sources >/dev/null

mapfile -t plugin < <(git ls-files -- 'src/*.cpp')
mapfile -t tools < <(git ls-files -- 'tools/*.cpp' 'testkit/*.cpp' 'testbed/site/*.cpp')
mapfile -t tests < <(git ls-files -- 'tests/*.cpp' 'tests/*.c' 'bench/*.cpp' 'bench/*.c')
mapfile -t fuzz < <(git ls-files -- 'fuzz/*.cpp' 'fuzz/*.c' 'testbed/harness/*.cpp')
# Tracked files whose first line names an interpreter matching $1.
# shellcheck disable=SC2016  # the program is awk's, $0 its own
starting_with() { git ls-files -z | xargs -0 awk -v want="$1" 'FNR == 1 { if ($0 ~ want) print FILENAME; nextfile }'; }
mapfile -t shells < <({ git ls-files -- '*.sh'; starting_with '^#!.*[/ ](ba|da)?sh( |$)'; } | LC_ALL=C sort -u)
mapfile -t pythons < <({ git ls-files -- '*.py'; starting_with '^#!.*[/ ]python3?( |$)'; } | LC_ALL=C sort -u)
status=0

out=$(mktemp -d "${TMPDIR:-/tmp}/drv0960-lint-XXXXXX")
trap 'rm -rf "${out}"' EXIT

# clang-tidy reads every source as written, as a unit of its own, from a copy of the compile
# commands: the tools' libraries are built as one unit each (tools/CMakeLists.txt), and the copy
# gives each of their sources the command of its combined unit; the test programs take
# googletest's header precompiled by g++ (tests/CMakeLists.txt), which clang cannot read, and the
# copy leaves it out.
commands="${out}/commands"
mkdir "${commands}"
python3 - "${build}/compile_commands.json" "${commands}/compile_commands.json" <<'PYTHON'
import json
import re
import sys

entries = []
for entry in json.load(open(sys.argv[1])):
    command = re.sub(r" -Winvalid-pch -include \S*/cmake_pch\.hxx", "", entry["command"])
    combined = entry["file"]
    if "/Unity/unity_" not in combined:
        entries.append(dict(entry, command=command))
        continue
    for line in open(combined):
        included = re.match(r'#include "(.*)"', line)
        if included:
            entries.append(dict(entry, file=included.group(1), command=command.replace(combined, included.group(1))))
json.dump(entries, open(sys.argv[2], "w"), indent=1)
PYTHON

# clang-tidy: one process per unit, the largest first so that the long ones do not start last;
# the headers of the tree are checked through the units that include them. Per unit: the build
# whose compile commands it takes, and what clang needs beyond them:
#   tests/  some tests put their own read() before the C library's; the fortified headers of an
#           optimised build define read() inline, which g++ lets a program replace and clang
#           does not, so clang reads these units without _FORTIFY_SOURCE;
#   tests/packaging/consumer/host.c  is built by a packaging test, outside the build, against an
#           installed plug-in whose path that build gives it;
#   tools/  the static analyser follows each function on its own paths, without walking into the
#           functions it calls (ipa=none): walking into CLI11's and nlohmann-json's templates took
#           half of the tools' lint. The plug-in, testkit and the harness keep the walk.
# shellcheck disable=SC2317  # run by xargs, through bash -c
tidy_unit() {
  local unit="$1" db="${commands}" extra=()
  case "${unit}" in
    fuzz/*) db="${fuzz_build}" ;;
    tests/packaging/consumer/*) extra=(--extra-arg=-DPLUGIN_PATH=\"/plugin.so\" --extra-arg=-Iinclude) ;;
    tests/*) extra=(--extra-arg=-U_FORTIFY_SOURCE) ;;
    tools/*) extra=(--extra-arg=-Xclang --extra-arg=-analyzer-config --extra-arg=-Xclang --extra-arg=ipa=none) ;;
  esac
  "${tidy}" -p "${db}" --quiet --warnings-as-errors="*" "${extra[@]}" "${unit}" >"${out}/$(echo "${unit}" | tr / _).log" 2>&1
}
export tidy commands fuzz_build out
export -f tidy_unit
units=("${plugin[@]}" "${tools[@]}" "${tests[@]}" "${fuzz[@]}")
# shellcheck disable=SC2016  # $1 is the unit, expanded by the inner shell
if ! find "${units[@]}" -printf '%s %p\0' | sort -z -rn | cut -z -d' ' -f2- |
    xargs -0 -P "${jobs}" -I{} bash -c 'tidy_unit "$1"' _ {}; then
  status=1
fi
grep -h -E '(warning|error):' "${out}"/*.log | sort -u || true
((status == 0)) && echo "lint: clang-tidy clean on ${#units[@]} units" || echo "lint: clang-tidy found the above"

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
cppchecked=$((${#plugin[@]} + ${#tools[@]}))
if ((checked == 0)); then
  echo "lint: cppcheck clean on ${cppchecked} units"
else
  echo "lint: cppcheck found the above"
  status=1
fi

# Every severity of ShellCheck; a script's sources are followed (-x) where they can be found.
if shellcheck -x -f gcc "${shells[@]}"; then
  echo "lint: shellcheck clean on ${#shells[@]} scripts"
else
  echo "lint: shellcheck found the above"
  status=1
fi

if pyflakes3 "${pythons[@]}"; then
  echo "lint: pyflakes3 clean on ${#pythons[@]} scripts"
else
  echo "lint: pyflakes3 found the above"
  status=1
fi

# hostsim's rooms stay of a size a person reads (its functions: tools/hostsim/.clang-tidy).
long=0
while IFS= read -r file; do
  lines=$(wc -l < "${file}")
  if ((lines > 500)); then
    echo "${file}: ${lines} lines, over hostsim's 500"
    long=1
  fi
done < <(git ls-files -- 'tools/hostsim/*.cpp' 'tools/hostsim/*.h')
if ((long == 0)); then
  echo "lint: every hostsim source within 500 lines"
else
  status=1
fi
exit "${status}"
