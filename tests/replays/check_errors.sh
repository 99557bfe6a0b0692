#!/usr/bin/env bash
# Broken recordings: hostsim names the file and line, exits with status 2 and does not crash.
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
((failed)) || echo "check_errors: every broken recording was refused with its line"
exit "${failed}"
