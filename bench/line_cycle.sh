#!/usr/bin/env bash
# The host loop on a line at its real speed: at each baud rate given, hostsim runs two poll cycles
# of two units against devsim --paced (each character takes 10 bit times at the baud rate, both
# ways), and the second cycle's time is printed over the wire time of the characters it carried
# (requests and replies, count x 10 / baud). A ratio near 1 is a loop that loses nothing;
# turnarounds, the quiet time a host waits after each reply, time-outs and repeats all show in it.
#
#   bench/line_cycle.sh [--build-dir DIR] [--baud N]... [-- hostsim options...]
#                        (default build/native; 1200, 9600 and 19200 baud, one after another,
#                         about 3.5 minutes; --baud once or more for those speeds alone)
#
# Never run by the test command. The plug-in's clock setting meets a stand-in date that sets
# nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build/native
bauds=()
extra=()
while (($#)); do
  case "$1" in
    --build-dir) build_dir="$2"; shift ;;
    --baud) bauds+=("$2"); shift ;;
    --) shift; extra=("$@"); break ;;
    *) echo "usage: $0 [--build-dir DIR] [--baud N]... [-- hostsim options...]" >&2; exit 2 ;;
  esac
  shift
done
((${#bauds[@]})) || bauds=(1200 9600 19200)

plugin=${build_dir}/src/libLithium_Battey.so
for f in "${plugin}" "${build_dir}/tools/devsim" "${build_dir}/tools/hostsim"; do
  [[ -e $f ]] || { echo "line_cycle: missing ${f}; build the native preset first" >&2; exit 1; }
done
command -v jq >/dev/null || { echo "line_cycle: needs jq" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/drv0960-line-XXXXXX")
devsim_pid=""
cleanup() {
  if [[ -n ${devsim_pid} ]]; then kill "${devsim_pid}" 2>/dev/null || true; wait "${devsim_pid}" 2>/dev/null || true; fi
  rm -rf "${work}"
}
trap cleanup EXIT

mkdir "${work}/bin"
printf '#!/bin/sh\nexit 0\n' > "${work}/bin/date"
chmod +x "${work}/bin/date"
export PATH="${work}/bin:${PATH}" TMPDIR="${work}" TZ="${TZ:-UTC}"

# One speed: devsim and hostsim on a line of their own, the second cycle timed.
one_speed() {
  local baud="$1" run="${work}/${1}"
  mkdir "${run}"
  "${build_dir}/tools/devsim" --paced --baud "${baud}" --path-file "${run}/pty" > "${run}/devsim.log" 2>&1 &
  devsim_pid=$!
  for _ in $(seq 50); do [[ -s ${run}/pty ]] && break; sleep 0.1; done
  [[ -s ${run}/pty ]] || { echo "line_cycle: devsim did not start" >&2; cat "${run}/devsim.log" >&2; exit 1; }

  "${build_dir}/tools/hostsim" --plugin "${plugin}" --line "$(cat "${run}/pty")" --baud "${baud}" \
    --units 2 --full-poll --cycles 2 --json "${extra[@]}" > "${run}/run.json" 2> "${run}/run.err" || {
    cat "${run}/run.err" >&2
    exit 1
  }
  kill "${devsim_pid}" 2>/dev/null || true
  wait "${devsim_pid}" 2>/dev/null || true
  devsim_pid=""

  # The second cycle: the exchanges after the first cycle record, timed from the first cycle's
  # last reply to its own last reply.
  jq -s -r --argjson baud "${baud}" '
    def secs: (.[0:19] | strptime("%Y-%m-%dT%H:%M:%S") | mktime) + (.[20:23] | tonumber / 1000);  # same zone throughout
    (map(.record) | index("cycle")) as $first
    | [.[:$first][] | select(.record == "exchange")] as $one
    | [.[$first:][] | select(.record == "exchange")] as $two
    | ($two | map(.request_chars + .reply_chars) | add) as $chars
    | (($two[-1].time | secs) - ($one[-1].time | secs)) as $cycle
    | ($chars * 10 / $baud) as $wire
    | "line_cycle: \($baud) baud, 2 units, full poll: \($two | length) exchanges, \($two | map(select(.result == 1)) | length) taken",
      "  characters on the line  \($chars) (requests and replies)",
      "  wire time               \($wire * 1000 | round / 1000) s  (characters x 10 / baud)",
      "  cycle time              \($cycle * 1000 | round / 1000) s",
      "  cycle / wire            \($cycle / $wire * 1000 | round / 1000)"
  ' "${run}/run.json"
}

for baud in "${bauds[@]}"; do
  one_speed "${baud}"
done
