#!/usr/bin/env bash
# Counts the instructions the plug-in executes, under callgrind, for one whole poll cycle
# (22 exchanges: CMDSend_0960 and DataAnalyse_0960 of each, diagnostics printed to /dev/null),
# once with the replies of the device model and once with the full-size replies of the measuring
# site, and for DataAnalyse_0960 of the two largest replies alone. Only the two entries are
# counted: bench/cycle_driver toggles the collection around each call.
#
#   bench/callgrind_cycle.sh [--max-send N] [--max-exchange-devsim N] [--max-exchange-site N] [build-dir]
#                                             (default build/native; needs DRV0960_BENCH)
#
# Prints instructions per exchange (and of them, CMDSend_0960's: the call that finds nothing
# pending and sends the next poll) and instructions per received byte, and exits 2 when a largest
# reply costs more than 40 instructions per received byte, or when a bound given is passed:
# CMDSend_0960 with nothing pending (per call, either site), the average exchange of a cycle with
# the device model's replies, or with the measuring site's.
set -euo pipefail
cd "$(dirname "$0")/.."

max_send=0
max_exchange_devsim=0
max_exchange_site=0
while (($# > 0)); do
  case $1 in
    --max-send) max_send=$2; shift 2 ;;
    --max-exchange-devsim) max_exchange_devsim=$2; shift 2 ;;
    --max-exchange-site) max_exchange_site=$2; shift 2 ;;
    *) break ;;
  esac
done
build=${1:-build/native}
driver=${build}/bench/cycle_driver
limit_per_byte=40

command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }
[[ -x ${driver} ]] || { echo "${driver} missing: build the native (or release) preset first" >&2; exit 1; }

out=$(mktemp -d "${TMPDIR:-/tmp}/drv0960-callgrind-XXXXXX")
trap 'rm -rf "${out}"' EXIT

# Runs the driver under callgrind (arguments passed on) and prints one line per dump: its label
# (desc: Trigger: Client Request: ...) and its total.
measure() {
  local dir=${out}/run$#
  mkdir -p "${dir}"
  local status=0
  valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="${dir}/cg.out" \
    "${driver}" "$@" >/dev/null 2>"${dir}/valgrind.log" || status=$?
  if ((status == 3)); then
    grep '^cycle_driver:' "${dir}/valgrind.log" >&2
    echo "warning: some replies were not taken; their counts stop where the plug-in rejected them" >&2
  elif ((status != 0)); then
    cat "${dir}/valgrind.log" >&2
    echo "cycle_driver $* failed under callgrind" >&2
    exit 1
  fi
  for ((i = 1; ; i++)); do
    local f=${dir}/cg.out.${i}
    [[ -f $f ]] || break
    local label total send
    label=$(sed -n 's/^desc: Trigger: Client Request: //p' "$f")
    total=$(sed -n 's/^\(totals\|summary\): *\([0-9]*\).*/\2/p' "$f" | head -n1)
    # CMDSend_0960's share, inclusive of what it calls (0 in the dumps of DataAnalyse_0960 alone).
    send=$(callgrind_annotate --inclusive=yes "$f" 2>/dev/null | awk '/:CMDSend_0960 \[/ { gsub(",", "", $1); print $1; exit }')
    [[ -n ${label} ]] && echo "${label} ${total} ${send:-0}"
  done
}

# report SITE MAX-EXCHANGE (0: no bound)
report() {
  awk -v limit="${limit_per_byte}" -v site="$1" -v max_exchange="$2" -v max_send="${max_send}" '
    function bytes_of(s) { sub(/^bytes=/, "", s); return s + 0 }
    $1 == "exchange" {
      n = bytes_of($4); cycle += $5; sends += $6; rx += n; count++
      printf "  exchange %2d  %s  %5d bytes received  %8d instructions (CMDSend_0960 %d)\n", $2, $3, n, $5, $6
      next
    }
    $1 == "largest" { largest[++l] = $0; next }
    END {
      printf "poll cycle, %s: %d exchanges, %d instructions, %.0f instructions per exchange, %.1f per received byte\n",
             site, count, cycle, cycle / count, cycle / rx
      printf "CMDSend_0960 with nothing pending, %s: %.0f instructions per call\n", site, sends / count
      over = 0
      if (max_exchange > 0 && cycle / count > max_exchange) {
        printf "over the bound: %.0f instructions per exchange, at most %d\n", cycle / count, max_exchange; over = 1
      }
      if (max_send > 0 && sends / count > max_send) {
        printf "over the bound: CMDSend_0960 %.0f instructions per call, at most %d\n", sends / count, max_send; over = 1
      }
      for (i = 1; i <= l; i++) {
        split(largest[i], f, " "); n = bytes_of(f[3]); per = f[4] / n
        printf "DataAnalyse_0960 %s: %d bytes, %d instructions, %.1f instructions per received byte (limit %d)\n",
               f[2], n, f[4], per, limit
        if (per > limit) over = 1
      }
      exit over ? 2 : 0
    }'
}

status=0
measure --devsim | report "device model (tools/devsim)" "${max_exchange_devsim}" || status=$?
measure | report "measuring site (testbed/site, full-size replies)" "${max_exchange_site}" || status=$?
exit "${status}"
