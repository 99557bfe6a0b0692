#!/usr/bin/env bash
# Fails when an include runs back up a layer. Every quoted include of the tracked C and C++ sources
# is resolved the way the build's include folders find it (the including file's folder first, then
# src/, include/, the top, testbed/, tools/, tests/) and the file it finds must lie in the
# including file's own room or in a room below it:
#
#   src/        platform < diagnostics < host, protocol < codec < files < analyser, scheduler
#               < the export units at the top of src/; all of them over include/
#   testkit/    over include/ only: the test side's facts, independent of src/
#   tools/      serial and the command-line checks over testkit; devsim and hostsim over both
#   testbed/    over src/ and devsim: the fuzz harness and the measuring site
#   tests/      support over testbed, hostsim and the serial line; every other room of tests/
#               over support alone (rooms beside each other do not include each other)
#   fuzz/, bench/  over testbed and devsim
#
#   scripts/check-includes.sh [file...]    (default: every tracked source)
set -euo pipefail
cd "$(dirname "$0")/.."

# Each room and the rooms directly below it; what lies below those lies below it too.
declare -A below=(
  [include]=""
  [src/platform]="include"
  [src/diagnostics]="src/platform"
  [src/host]="src/diagnostics"
  [src/protocol]="src/diagnostics"
  [src/codec]="src/host src/protocol"
  [src/files]="src/codec"
  [src/analyser]="src/files"
  [src/scheduler]="src/files"
  [src]="src/analyser src/scheduler"
  [testkit]="include"
  [tools]="testkit"
  [tools/serial]="testkit"
  [tools/devsim]="tools tools/serial"
  [tools/hostsim]="tools tools/serial"
  [testbed]="src tools/devsim"
  [tests/support]="testbed tools/hostsim"
  [tests/*]="tests/support" # every other room of tests/
  [fuzz]="testbed"
  [bench]="testbed"
)

# The room of a path: src/<room>/..., tools/<room>/..., tests/<room>/...; the top folder otherwise.
# (src/ and tools/ files at the top of the folder are a room of their own.)
room_of() {
  local top=${1%%/*} rest=${1#*/}
  case ${top} in
    src | tools)
      if [[ ${rest} == */* ]]; then echo "${top}/${rest%%/*}"; else echo "${top}"; fi ;;
    tests) echo "${top}/${rest%%/*}" ;;
    *) echo "${top}" ;;
  esac
}

# Every room below a room, each once.
declare -A closure=()
rooms_below() {
  local room=$1
  if [[ -z ${closure[${room}]+set} ]]; then
    local all="" direct
    for direct in ${below[${room}]}; do
      all+=" ${direct} $(rooms_below "${direct}")"
    done
    closure[${room}]=${all}
  fi
  echo "${closure[${room}]}"
}
for room in "${!below[@]}"; do closure[${room}]=$(rooms_below "${room}"); done

resolve() {
  local from_dir=$1 name=$2 root
  for root in "${from_dir}" src include . testbed tools tests; do
    if [[ -f ${root}/${name} ]]; then
      realpath --relative-to=. "${root}/${name}"
      return
    fi
  done
}

if (($#)); then
  files=("$@")
else
  mapfile -t files < <(git ls-files -- 'src/*' 'include/*' 'testkit/*' 'tools/*' 'testbed/*' 'tests/*' 'fuzz/*' 'bench/*' |
    grep -E '\.(h|hpp|c|cpp|inc)$')
fi

status=0
checked=0
for file in "${files[@]}"; do
  from=$(room_of "${file}")
  rule=${from}
  [[ ${from} == tests/* && ${from} != tests/support ]] && rule='tests/*'
  if [[ -z ${below[${rule}]+set} ]]; then
    echo "check-includes: ${file}: in no known room (${from}); name it in scripts/check-includes.sh" >&2
    status=1
    continue
  fi
  while IFS=: read -r line name; do
    target=$(resolve "$(dirname "${file}")" "${name}")
    [[ -n ${target} ]] || continue # a system header or one the build writes
    checked=$((checked + 1))
    to=$(room_of "${target}")
    [[ ${to} == "${from}" ]] && continue
    if [[ " ${closure[${rule}]} " != *" ${to} "* ]]; then
      echo "${file}:${line}: includes ${target}: ${to} is not below ${from}"
      status=1
    fi
  done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "${file}" | sed -E 's/^([0-9]+):[^"]*"([^"]+)".*/\1:\2/')
done

if ((status == 0)); then
  echo "check-includes: ${checked} includes of ${#files[@]} files, none runs back up a layer"
else
  echo "check-includes: the includes above run back up a layer (the rooms' order is in scripts/check-includes.sh)"
fi
exit "${status}"
