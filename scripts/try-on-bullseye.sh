#!/usr/bin/env bash
# Installs the packages of out/ (scripts/package.sh) into a Debian 11 (bullseye) root and runs
# hostsim against devsim there: the tools package installs and runs on a laptop of Debian 11's age.
#   scripts/try-on-bullseye.sh [amd64|armhf] [ROOT_DIR]
# amd64: a minbase root (debootstrap), both packages installed with the root's own dpkg (which
# checks their Depends against Debian 11's packages), then devsim on a pseudo-terminal and one
# whole poll cycle of hostsim with the installed plug-in, inside the root (chroot).
# armhf: without binfmt_misc the root's programs cannot start one another, so the root stays at
# debootstrap's first stage (its packages unpacked, not configured); the Depends are checked
# against the versions unpacked there, the packages unpacked into it, and devsim and hostsim run
# under qemu-arm with the root as their file system (-L ROOT), its loader and libraries.
# The root is kept for the next run (ROOT_DIR, default build/bullseye-ARCH); root is needed.
# Nothing here sets the clock: the plug-in's "date -s" meets a stand-in first on PATH, in the root.
# Not part of the test command: it fetches a whole Debian 11 root.
set -euo pipefail
cd "$(dirname "$0")/.."
arch="${1:-amd64}"
root="${2:-build/bullseye-${arch}}"
mirror="$(cmake/debian_mirror.sh)"
[[ "${arch}" == amd64 || "${arch}" == armhf ]] || { echo "usage: $0 [amd64|armhf] [ROOT_DIR]" >&2; exit 2; }
((EUID == 0)) || { echo "try-on-bullseye: needs root (debootstrap, chroot)" >&2; exit 2; }

tools=(out/lithium-battey-tools_*_"${arch}".deb)
plugin=(out/lithium-battey_*_"${arch}".deb)
[[ -f "${tools[0]}" && -f "${plugin[0]}" ]] || { echo "try-on-bullseye: no ${arch} packages in out/ (scripts/package.sh)" >&2; exit 1; }
echo "packages: $(basename "${plugin[0]}") $(basename "${tools[0]}")"
echo "tools Depends: $(dpkg-deb -f "${tools[0]}" Depends)"

# ---- the Debian 11 root, kept between runs
mkdir -p "$(dirname "${root}")"
root="$(cd "$(dirname "${root}")" && pwd)/$(basename "${root}")"
if [[ ! -f "${root}/.made" ]]; then
  rm -rf "${root}"
  foreign=()
  [[ "${arch}" == amd64 ]] || foreign=(--foreign)
  echo "making a Debian 11 root (${arch}) in ${root}"
  debootstrap --variant=minbase --arch="${arch}" "${foreign[@]}" bullseye "${root}" "${mirror}" > "${root}.log" 2>&1 ||
    { tail -n 20 "${root}.log" >&2; exit 1; }
  touch "${root}/.made"
fi
echo "root: Debian $(cat "${root}/etc/debian_version"), $(basename "$(ls "${root}"/lib/*/libc-2.*.so)")"

# The stand-in date, first on PATH in the root: it only reports what it was asked.
# qemu-arm maps the guest's file names into the root but not the programs it starts: under it,
# the guest's PATH must name the stand-in by this machine's full path and nothing else (a later
# entry such as /usr/bin would start this machine's own date), and the stand-in, run with this
# machine's /bin/sh, writes its log by the root's full path. Before anything loads the plug-in, a
# probe ("date -s" of no valid time, which a real date would refuse) must reach the stand-in.
log=/tmp/date-standin.log
path=/opt/standin:/usr/local/bin:/usr/bin:/bin:/usr/local/sbin:/usr/sbin:/sbin
if [[ "${arch}" != amd64 ]]; then
  log="${root}/tmp/date-standin.log"
  path="${root}/opt/standin"
fi
mkdir -p "${root}/opt/standin"
printf '#!/bin/sh\necho "date stand-in asked: date $*" >> %s\n' "${log}" > "${root}/opt/standin/date"
chmod 0755 "${root}/opt/standin/date"
rm -f "${root}/tmp/date-standin.log" "${root}/tmp/pty" "${root}/tmp/devsim.log"
probe_reached() {
  grep -qx 'date stand-in asked: date -s no-time-at-all' "${root}/tmp/date-standin.log" 2>/dev/null ||
    { echo "try-on-bullseye: the probe did not reach the stand-in date: stopped before the plug-in" >&2; exit 1; }
  rm -f "${root}/tmp/date-standin.log"
}
triplet="$(dpkg-architecture -a "${arch}" -qDEB_HOST_MULTIARCH 2>/dev/null)"
lib="/usr/lib/${triplet}/lithium-battey/libLithium_Battey.so"
cycle=(--plugin "${lib}" --full-poll --cycles 1)

if [[ "${arch}" == amd64 ]]; then
  cp "${plugin[0]}" "${tools[0]}" "${root}/tmp/"
  # A mount namespace of its own: /dev and /proc in the root go away with it.
  unshare --mount --propagation private /bin/bash -s "${root}" "${path}" "$(basename "${plugin[0]}")" \
    "$(basename "${tools[0]}")" "${cycle[@]}" <<'INSIDE'
set -euo pipefail
root="$1" path="$2" plugin="$3" tools="$4"
shift 4
mount --rbind /dev "${root}/dev"
mount -t proc proc "${root}/proc"
in_root() { chroot "${root}" /usr/bin/env -i PATH="${path}" TZ=UTC HOME=/root "$@"; }
in_root sh -c 'date -s no-time-at-all' || true
grep -qx 'date stand-in asked: date -s no-time-at-all' "${root}/tmp/date-standin.log" ||
  { echo "the probe did not reach the stand-in date: stopped before the plug-in" >&2; exit 1; }
rm -f "${root}/tmp/date-standin.log"
in_root dpkg -i "/tmp/${plugin}" "/tmp/${tools}"
in_root dpkg-query -W -f='installed: ${Package} ${Version} ${Status}\n' lithium-battey lithium-battey-tools
in_root devsim --path-file /tmp/pty > "${root}/tmp/devsim.log" 2>&1 &
devsim=$!
for _ in $(seq 50); do [[ -s "${root}/tmp/pty" ]] && break; sleep 0.1; done
[[ -s "${root}/tmp/pty" ]] || { echo "devsim did not start:"; cat "${root}/tmp/devsim.log"; exit 1; }
status=0
in_root hostsim "$@" --line "$(cat "${root}/tmp/pty")" || status=$?
kill "${devsim}" 2>/dev/null || true
wait "${devsim}" 2>/dev/null || true
echo "hostsim exit status: ${status}"
echo "clock settings that met the stand-in: $(wc -l < "${root}/tmp/date-standin.log" 2>/dev/null || echo 0)"
exit "${status}"
INSIDE
else
  # Depends against what the first stage unpacked: each package's version from its own folder.
  unmet=""
  IFS=',' read -ra relations <<<"$(dpkg-deb -f "${tools[0]}" Depends)"
  for relation in "${relations[@]}"; do
    relation="${relation# }"
    read -r package op wanted <<<"${relation//[()]/}"
    debs=("${root}/var/cache/apt/archives/${package}_"*"_${arch}.deb")
    have=""
    if [[ -f "${debs[0]}" ]]; then have="$(dpkg-deb -f "${debs[0]}" Version)"; fi
    if [[ -z "${have}" ]] || { [[ -n "${op}" ]] && ! dpkg --compare-versions "${have}" "${op}" "${wanted}"; }; then
      unmet+=" ${relation} (root: ${have:-none})"
    else
      echo "met: ${relation} by ${package} ${have}"
    fi
  done
  [[ -z "${unmet}" ]] || { echo "try-on-bullseye: Depends not met by Debian 11:${unmet}" >&2; exit 1; }
  dpkg-deb -x "${plugin[0]}" "${root}"
  dpkg-deb -x "${tools[0]}" "${root}"
  # qemu-arm takes a path from the root where the root has it, else this machine's: the root's
  # own /dev/ptmx node would open no pseudo-terminal here, this machine's does.
  rm -f "${root}/dev/ptmx"
  guest=(qemu-arm -L "${root}" -E PATH="${path}" -E TZ=UTC)
  "${guest[@]}" "${root}/usr/bin/env" date -s no-time-at-all || true
  probe_reached
  "${guest[@]}" "${root}/usr/bin/devsim" --path-file "${root}/tmp/pty" > "${root}/tmp/devsim.log" 2>&1 &
  devsim=$!
  for _ in $(seq 100); do [[ -s "${root}/tmp/pty" ]] && break; sleep 0.1; done
  [[ -s "${root}/tmp/pty" ]] || { echo "devsim did not start:"; cat "${root}/tmp/devsim.log"; exit 1; }
  status=0
  "${guest[@]}" "${root}/usr/bin/hostsim" "${cycle[@]}" --line "$(cat "${root}/tmp/pty")" || status=$?
  kill "${devsim}" 2>/dev/null || true
  wait "${devsim}" 2>/dev/null || true
  echo "hostsim exit status: ${status}"
  echo "clock settings that met the stand-in: $(wc -l < "${root}/tmp/date-standin.log" 2>/dev/null || echo 0)"
  exit "${status}"
fi
