#!/usr/bin/env bash
# Broken recordings: hostsim names the file and line, exits with status 2 and does not crash.
# A strict replay of a capture that begins mid-cycle stops at its first exchange, status 3.
#   check_errors.sh ERRORS-DIR [EMULATOR...] HOSTSIM --plugin LIB
set -uo pipefail
dir="$1"; shift
failed=0
while IFS='|' read -r file message; do
  err="$("$@" --replay "${dir}/${file}" 2>&1 >/dev/null)"
  rc=$?
  if ((rc != 2)) || ! grep -qF -- "${file}:${message}" <<< "${err}"; then
    echo "check_errors: ${file}: exit status ${rc}, said: ${err}"
    echo "check_errors:   wanted status 2 and: ${file}:${message}"
    failed=1
  fi
done <<'CASES'
cut-in-the-middle.rec|8: the recording is cut short in the middle of this line
garbage-line.rec|5: not a line of a recording: 'x$%garbage
unknown-version.rec|1: format version 7 is not known (this hostsim reads version 1)
CASES

out="$("$@" --replay "${dir}/../mid-cycle-by-hand.plain" --units 1 --full-poll --strict 2>/dev/null)"
rc=$?
if ((rc != 3)) || ! grep -q '^hostsim: replay: stopped there (--strict)$' <<< "${out}" \
   || ! grep -q '^replay: exchange 1, block 0: the plug-in sends ~10014042E002FFFD11\\r$' <<< "${out}" \
   || grep -q '^\[  1\]' <<< "${out}"; then
  echo "check_errors: the strict replay gave status ${rc} and showed:"; echo "${out}"
  failed=1
fi
# Options a replay cannot honour are refused by name, before anything is replayed.
while IFS='|' read -r file options refused; do
  read -r -a given <<< "${options}"
  err="$("$@" --replay "${dir}/../${file}" "${given[@]}" 2>&1 >/dev/null)"
  rc=$?
  if ((rc != 2)) || ! grep -qF -- ": ${refused} cannot be honoured in a replay" <<< "${err}"; then
    echo "check_errors: --replay ${file} ${options}: exit status ${rc}, said: ${err}"
    echo "check_errors:   wanted status 2 and: ${refused} cannot be honoured in a replay"
    failed=1
  fi
done <<'CASES'
set-command.rec|--set 17=5|--set
set-command.rec|--unchecked-set 17=5 --request set_local_ip=1.2.3.4|--unchecked-set, --request
set-command.rec|--units 1 --pinned|--units, --pinned
mid-cycle-by-hand.plain|--units 1 --full-poll --baud 19200|--baud
CASES

((failed)) || echo "check_errors: every broken recording was refused with its line; the strict replay stopped; options a replay cannot honour were refused"
exit "${failed}"
