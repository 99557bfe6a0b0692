#!/usr/bin/env bash
# The plug-in at work: the host stand-in (hostsim) loads the shared library by path and runs one
# whole poll cycle against the simulated site device (devsim) over a pseudo-terminal, with a set
# command, a configuration request and a clock request on the way.
#
#   ./scripts/demo.sh                      build the native preset (what is needed), then run
#   ./scripts/demo.sh --no-build [--build-dir DIR]   run from an existing build
#
# Needs no root and leaves nothing behind: its request folder is a temporary one under the build
# folder, removed at the end, and the plug-in's clock setting meets a stand-in "date" that only
# reports what it was asked.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build/native
build=1
while (($#)); do
  case "$1" in
    --no-build) build=0 ;;
    --build-dir) build_dir="$2"; shift ;;
    *) echo "usage: $0 [--no-build] [--build-dir DIR]" >&2; exit 2 ;;
  esac
  shift
done

if ((build)); then
  cmake --preset native >/dev/null
  cmake --build "${build_dir}" -j4 --target Lithium_Battey devsim hostsim
fi
plugin="${build_dir}/src/libLithium_Battey.so"
for f in "${plugin}" "${build_dir}/tools/devsim" "${build_dir}/tools/hostsim"; do
  [[ -x "$f" || -f "$f" ]] || { echo "demo: missing ${f}; build first" >&2; exit 1; }
done

work="$(mktemp -d "${build_dir}/demo.XXXXXX")"
devsim_pid=""
cleanup() {
  if [[ -n "${devsim_pid}" ]]; then kill "${devsim_pid}" 2>/dev/null || true; wait "${devsim_pid}" 2>/dev/null || true; fi
  rm -rf "${work}"
}
trap cleanup EXIT

# The stand-in date: the plug-in sets the unit's clock from the device's with "date -s ...".
mkdir "${work}/bin"
cat > "${work}/bin/date" <<'STANDIN'
#!/bin/sh
echo "      [date stand-in] the plug-in asked: date $*  (nothing set)" >&2
STANDIN
chmod +x "${work}/bin/date"
export PATH="${work}/bin:${PATH}"
export TMPDIR="${work}"   # hostsim's private request folder goes here
export TZ="${TZ:-UTC}"

"${build_dir}/tools/devsim" --path-file "${work}/pty" > "${work}/devsim.log" 2>&1 &
devsim_pid=$!
for _ in $(seq 50); do [[ -s "${work}/pty" ]] && break; sleep 0.1; done
[[ -s "${work}/pty" ]] || { echo "demo: devsim did not start" >&2; cat "${work}/devsim.log" >&2; exit 1; }
line="$(cat "${work}/pty")"
echo "demo: devsim serves the site device on ${line}"

"${build_dir}/tools/hostsim" --plugin "${plugin}" --line "${line}" --full-poll --cycles 1 \
  --set 17=53.5 \
  --request set_local_ip=192.168.1.10 \
  --request set_time_from_sc_setpoint=1700000000 \
  --plugin-log "${work}/plugin.log" 2>&1

echo "demo: the plug-in wrote $(wc -l < "${work}/plugin.log") diagnostic lines (kept apart from the view, --plugin-log)"
echo "demo: done"
