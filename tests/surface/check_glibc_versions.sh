#!/usr/bin/env bash
# The library loads on boards whose C library is at least NEWEST (2.28): none of its version
# needs names a GLIBC_ version above that.
#   check_glibc_versions.sh READELF LIBRARY NEWEST
set -euo pipefail
readelf="$1" lib="$2" newest="$3"

needs="$("${readelf}" -V --wide "${lib}" |
  awk '/^Version needs section/ {on = 1; next} /^Version/ {on = 0} on' |
  grep -o 'Name: GLIBC_[0-9.]*' | sed 's/.*GLIBC_//' | sort -uV)" || true
[[ -n "${needs}" ]] || { echo "FAIL: no GLIBC version needs found in ${lib}"; exit 1; }
echo "GLIBC versions needed: ${needs//$'\n'/ }"

fail=0
for v in ${needs}; do
  if [[ "$(printf '%s\n%s\n' "${v}" "${newest}" | sort -V | tail -n 1)" != "${newest}" ]]; then
    echo "FAIL: needs GLIBC_${v}, newer than ${newest}, for:"
    "${readelf}" --dyn-syms --wide "${lib}" | grep "@GLIBC_${v} " | awk '{print "  " $8}'
    fail=1
  fi
done
exit "${fail}"
