#!/usr/bin/env bash
# The tools' manual pages as man shows them: each has the sections a field engineer looks for,
# and every exit status the EXIT STATUS section names for hostsim is one hostsim gives.
#   check_man_pages.sh <hostsim.1> <devsim.1>
set -uo pipefail
failed=0
for page in "$@"; do
  shown="$(LC_ALL=C.UTF-8 MANWIDTH=100 man -l "${page}" 2>&1)"
  for section in NAME SYNOPSIS OPTIONS "EXIT STATUS" EXAMPLES ENVIRONMENT FILES "SEE ALSO"; do
    if ! grep -qx "${section}" <<<"${shown}"; then
      echo "FAIL: ${page} has no ${section} section"
      failed=1
    fi
  done
  warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 "${page}" 2>&1 >/dev/null)"
  if [[ -n "${warnings}" ]]; then
    echo "FAIL: ${page} renders with warnings: ${warnings}"
    failed=1
  fi
done
hostsim_page="$(LC_ALL=C.UTF-8 MANWIDTH=100 man -l "$1" 2>&1 | sed -n '/^EXIT STATUS/,/^[A-Z]/p')"
for status in 0 1 2 3 4 "130, 143" "--check"; do
  if ! grep -qE "^ +${status}( |$)" <<<"${hostsim_page}"; then
    echo "FAIL: hostsim's EXIT STATUS does not name ${status}"
    failed=1
  fi
done
exit "${failed}"
