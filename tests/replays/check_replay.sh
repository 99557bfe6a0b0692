#!/usr/bin/env bash
# Replays one recording and compares what hostsim shows with the expected outcome beside it.
#
#   check_replay.sh [--write] EXPECTED RECORDING [EXTRA-OPTION...] -- [EMULATOR...] HOSTSIM --plugin LIB
#   check_replay.sh --filter < OUTPUT      OUTPUT without the lines that name this machine's paths
#
# The comparison leaves out the lines that name this machine's paths (the plug-in, the request
# folder, the signal map). --write writes EXPECTED instead of comparing (scripts/record-replays.sh). A capture
# from elsewhere is replayed with the options of its .options file, when it has one.
set -uo pipefail
# The lines that name this machine's paths.
without_paths() { grep -vE '^hostsim: (plug-in |request folder |signal map |the system.s date )' || true; }
if [[ "$1" == "--filter" ]]; then without_paths; exit 0; fi
write=0
if [[ "$1" == "--write" ]]; then write=1; shift; fi
expected="$1"; recording="$2"; shift 2
extra=()
while (($#)) && [[ "$1" != "--" ]]; do extra+=("$1"); shift; done
shift
options_file="${recording%.*}.options"
if [[ -f "${options_file}" ]]; then read -r -a more < "${options_file}"; extra+=("${more[@]}"); fi

out="$("$@" --replay "${recording}" "${extra[@]}")"
rc=$?
shown="$(without_paths <<< "${out}")
exit status ${rc}"
if ((write)); then
  printf '%s\n' "${shown}" > "${expected}"
  echo "check_replay: wrote ${expected}"
  exit 0
fi
if ! diff -u --label "expected: ${expected}" --label "replayed: ${recording}" "${expected}" - <<< "${shown}"; then
  echo "check_replay: the replay of ${recording} does not show what ${expected} holds (diff above)"
  exit 1
fi
echo "check_replay: ${recording}: as expected"
