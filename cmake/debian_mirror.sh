#!/usr/bin/env bash
# Prints the Debian mirror this machine's package manager is set up with (the first "URIs:" of a
# deb822 source, or the first "deb" line, whose path ends in /debian), or DRV0960_DEBIAN_MIRROR
# when that is set. The Debian 11 packages the tools are linked against come from the same place
# as every other package of the machine.
set -euo pipefail
if [[ -n "${DRV0960_DEBIAN_MIRROR:-}" ]]; then
  echo "${DRV0960_DEBIAN_MIRROR}"
  exit 0
fi
shopt -s nullglob
for source in /etc/apt/sources.list.d/*.sources; do
  while read -r key value _; do
    if [[ "${key}" == URIs: && "${value}" == */debian ]]; then
      echo "${value}"
      exit 0
    fi
  done < "${source}"
done
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [[ -f "${list}" ]] || continue
  while read -r kind first second _; do
    [[ "${kind}" == deb ]] || continue
    uri="${first}"
    [[ "${uri}" == \[* ]] && uri="${second}"
    if [[ "${uri}" == */debian ]]; then
      echo "${uri}"
      exit 0
    fi
  done < "${list}"
done
echo "debian_mirror: no Debian mirror in this machine's package sources; set DRV0960_DEBIAN_MIRROR" >&2
exit 1
