#!/usr/bin/env bash
# Records the replays of tests/replays again against devsim, and writes what each one does
# when replayed (the .expected file beside it; set-command.view: its whole text view). Run it when a change of behaviour is intended;
# review the diff of tests/replays in the commit.
#
#   ./scripts/record-replays.sh [--build-dir DIR] [--expected-only] [NAME...]   (default: all)
#
# --expected-only keeps the recordings and writes only what their replays show now (for a change
# of hostsim's view rather than of the plug-in or the device).
#
# Needs the native build (cmake --preset native && cmake --build build/native). The device's
# clock is fixed and frozen and TZ is UTC, so the clock replies do not change from one
# recording to the next. Only the hostsim recordings are made here; the plain and socat
# captures in tests/replays are kept as they were made (docs/recordings.md).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build/native
record=1
names=()
while (($#)); do
  case "$1" in
    --build-dir) build_dir="$2"; shift ;;
    --expected-only) record=0 ;;
    -*) echo "usage: $0 [--build-dir DIR] [--expected-only] [NAME...]" >&2; exit 2 ;;
    *) names+=("$1") ;;
  esac
  shift
done

# name | devsim options | hostsim options
scenarios=(
  "noise-and-garbage|--fault stray-byte:3 --fault-every garbage:6|--full-poll"
  "cut-replies|--fault-every cut-short:5|--full-poll"
  "timeouts-fall-back|--fault silence:3|--full-poll --baud 19200 --timeout-ms 200"
  "checksum-and-rtn|--fault bad-checksum:2 --fault-every rtn04:9|--full-poll"
  "set-command|--fault-every trailing-lf:4|--full-poll --set 17=53.5 --set 149=44.5"
  "configuration|--fault-every lower-case-checksum:3|--full-poll --request set_local_ip=192.168.1.10 --request set_scport1=5000 --request set_time_from_sc_setpoint=1700000000"
  "key-and-late-replies|--fault-every late:7 --late-ms 300|--full-poll --timeout-ms 200 --request SEND_AKEY=K7Q2ZX"
)

plugin="${build_dir}/src/libLithium_Battey.so"
for f in "${plugin}" "${build_dir}/tools/devsim" "${build_dir}/tools/hostsim" "${build_dir}/clock-guard/date"; do
  [[ -e "$f" ]] || { echo "record-replays: missing ${f}; build the native preset first" >&2; exit 1; }
done
export PATH="${PWD}/${build_dir}/clock-guard:${PATH}"
export TZ=UTC

work="$(mktemp -d "${build_dir}/record-replays.XXXXXX")"
devsim_pid=""
cleanup() {
  if [[ -n "${devsim_pid}" ]]; then kill "${devsim_pid}" 2>/dev/null || true; wait "${devsim_pid}" 2>/dev/null || true; fi
  rm -rf "${work}"
}
trap cleanup EXIT

for s in "${scenarios[@]}"; do
  ((record)) || break
  IFS='|' read -r name device_opts host_opts <<< "${s}"
  if ((${#names[@]})) && [[ ! " ${names[*]} " == *" ${name} "* ]]; then continue; fi
  rm -f "${work}/pty"
  # shellcheck disable=SC2086
  "${build_dir}/tools/devsim" --path-file "${work}/pty" --clock "2024-06-01 08:30:00" --frozen-clock ${device_opts} \
    > "${work}/devsim.log" 2>&1 &
  devsim_pid=$!
  for _ in $(seq 50); do [[ -s "${work}/pty" ]] && break; sleep 0.1; done
  [[ -s "${work}/pty" ]] || { echo "record-replays: devsim did not start" >&2; cat "${work}/devsim.log" >&2; exit 1; }
  live_status=0
  # shellcheck disable=SC2086
  "${build_dir}/tools/hostsim" --plugin "${plugin}" --line "$(cat "${work}/pty")" ${host_opts} \
    --record "tests/replays/${name}.rec" --force > "${work}/live.out" 2> "${work}/live.err" || live_status=$?
  # 4: a set-request or request file that was not acknowledged, which a scenario may mean to show.
  if ((live_status != 0 && live_status != 4)); then
    echo "record-replays: hostsim failed for ${name}" >&2; cat "${work}/live.err" >&2; exit 1
  fi
  kill "${devsim_pid}"; wait "${devsim_pid}" 2>/dev/null || true; devsim_pid=""
  # The replay shows what the live run showed (apart from this machine's paths).
  tests/replays/check_replay.sh --write --view "${work}/replayed.out" "tests/replays/${name}.rec" -- \
    "${build_dir}/tools/hostsim" --plugin "${plugin}" > /dev/null 2>&1
  if ! diff -u <(tests/replays/check_replay.sh --filter < "${work}/live.out"; echo "exit status ${live_status}") \
       "${work}/replayed.out"; then
    echo "record-replays: ${name}: the replay does not show what the live run showed" >&2
    exit 1
  fi
  echo "record-replays: ${name}: $(grep -c '^>' "tests/replays/${name}.rec") exchanges, replayed as shown live"
done

# What every replay shows, recorded or kept.
for rec in tests/replays/*.rec tests/replays/*.plain tests/replays/*.socat; do
  [[ -e "${rec}" ]] || continue
  name="$(basename "${rec}")"; name="${name%.*}"
  if ((${#names[@]})) && [[ ! " ${names[*]} " == *" ${name} "* ]]; then continue; fi
  tests/replays/check_replay.sh --write "${rec%.*}.expected" "${rec}" -- \
    "${build_dir}/tools/hostsim" --plugin "${plugin}"
done
if ((${#names[@]} == 0)) || [[ " ${names[*]} " == *" set-command "* ]]; then
  tests/replays/check_replay.sh --write --view tests/replays/set-command.view tests/replays/set-command.rec -- \
    "${build_dir}/tools/hostsim" --plugin "${plugin}"
fi
