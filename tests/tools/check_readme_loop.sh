#!/usr/bin/env bash
# Runs the host written from the host contract's loop against devsim on a pseudo-terminal that keeps a
# 9600-baud line's pace, and passes when that host took every reply it should.
#
#   check_readme_loop.sh DEVSIM HOST PLUGIN WORK_DIR
set -uo pipefail
devsim="$1"; host="$2"; plugin="$3"; work="$4"

rm -rf "${work}" && mkdir -p "${work}/requests" || exit 1
export DRV0960_REQUEST_DIR="${work}/requests" DRV0960_LOG=off TZ=UTC
"${devsim}" --paced --baud 9600 --path-file "${work}/pty" > "${work}/devsim.log" 2>&1 &
devsim_pid=$!
trap 'kill "${devsim_pid}" 2>/dev/null; wait "${devsim_pid}" 2>/dev/null' EXIT
for _ in $(seq 100); do [[ -s ${work}/pty ]] && break; sleep 0.05; done
[[ -s ${work}/pty ]] || { echo "check_readme_loop: devsim did not start"; cat "${work}/devsim.log"; exit 1; }

"${host}" "${plugin}" "$(cat "${work}/pty")"
