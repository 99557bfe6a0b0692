#!/usr/bin/env bash
# Runs the host written from the host contract's loop against devsim on a pseudo-terminal that keeps
# a line's pace, and passes when that host took every reply it should.
#
#   check_readme_loop.sh DEVSIM HOST PLUGIN WORK_DIR [BAUD [DELAY_MS [ROUNDS [REQUEST=VALUE]]]]
#
# BAUD: the line's speed (9600); DELAY_MS: devsim's turnaround before each reply (0); ROUNDS:
# the host's turns of its two blocks (a whole cycle when not given); REQUEST=VALUE: a request
# file NAME holding info=VALUE, left in the request folder before the host starts.
set -uo pipefail
devsim="$1" host="$2" plugin="$3" work="$4" baud="${5:-9600}" delay_ms="${6:-0}" rounds="${7:-}" request="${8:-}"

rm -rf "${work}" && mkdir -p "${work}/requests" || exit 1
export DRV0960_REQUEST_DIR="${work}/requests" DRV0960_LOG=off TZ=UTC
if [[ -n ${request} ]]; then
  printf 'info=%s\n' "${request#*=}" > "${work}/requests/${request%%=*}" || exit 1
fi
"${devsim}" --paced --baud "${baud}" --delay-ms "${delay_ms}" --path-file "${work}/pty" > "${work}/devsim.log" 2>&1 &
devsim_pid=$!
trap 'kill "${devsim_pid}" 2>/dev/null; wait "${devsim_pid}" 2>/dev/null' EXIT
for _ in $(seq 100); do [[ -s ${work}/pty ]] && break; sleep 0.05; done
[[ -s ${work}/pty ]] || { echo "check_readme_loop: devsim did not start"; cat "${work}/devsim.log"; exit 1; }

"${host}" "${plugin}" "$(cat "${work}/pty")" "${baud}" ${rounds:+"${rounds}"} || exit 1
if [[ -n ${request} && -e ${work}/requests/${request%%=*} ]]; then
  echo "check_readme_loop: the request file ${request%%=*} was not consumed"
  exit 1
fi
