#!/usr/bin/env bash
# Replays one recording and compares what it did with the expected outcome beside it.
#
#   check_replay.sh [--write] [--view] EXPECTED RECORDING [EXTRA-OPTION...] -- [EMULATOR...] HOSTSIM --plugin LIB
#   check_replay.sh --filter < OUTPUT      OUTPUT without the lines that name this machine's paths
#
# By default the comparison is of what the replay did, read from hostsim's JSON Lines
# (replay_values.py): the exchanges with their frames, the values decoded, the fates of the
# set-requests and request files, the notes of the replay and the exit status; a reworded
# description in the signal map changes none of it. --view compares the whole text view instead
# (one test does), leaving out the lines that name this machine's paths (the plug-in, the request
# folder, the signal map). --write writes EXPECTED instead of comparing (scripts/record-replays.sh).
# A capture from elsewhere is replayed with the options of its .options file, when it has one.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# The lines that name this machine's paths.
without_paths() { grep -vE '^hostsim: (plug-in |request folder |signal map |the system.s date )' || true; }
if [[ "$1" == "--filter" ]]; then without_paths; exit 0; fi
write=0 view=0
if [[ "$1" == "--write" ]]; then write=1; shift; fi
if [[ "$1" == "--view" ]]; then view=1; shift; fi
expected="$1"; recording="$2"; shift 2
extra=()
while (($#)) && [[ "$1" != "--" ]]; do extra+=("$1"); shift; done
shift
options_file="${recording%.*}.options"
if [[ -f "${options_file}" ]]; then read -r -a more < "${options_file}"; extra+=("${more[@]}"); fi

if ((view)); then
  out="$("$@" --replay "${recording}" "${extra[@]}")"
  rc=$?
  shown="$(without_paths <<< "${out}")"
else
  errors="$(mktemp)"
  out="$("$@" --replay "${recording}" --json "${extra[@]}" 2> "${errors}")"
  rc=$?
  # The replay's own notes (divergences, the end of the recording) from standard error.
  notes="$(grep -E '^(hostsim: )?replay:' "${errors}" || true)"
  rm -f "${errors}"
  shown="$(python3 "${here}/replay_values.py" <<< "${out}")
${notes}"
fi
shown="${shown}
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
