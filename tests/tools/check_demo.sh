#!/usr/bin/env bash
# Runs the demo from this build and checks that it shows what it promises.
set -uo pipefail
source_dir="$1"; build_dir="$2"
out="$("${source_dir}/scripts/demo.sh" --no-build --build-dir "${build_dir}" 2>&1)"
rc=$?
echo "${out}"
((rc == 0)) || { echo "check_demo: the demo failed (${rc})"; exit 1; }
missing=0
while IFS= read -r pattern; do
  if ! grep -qE -- "${pattern}" <<< "${out}"; then echo "check_demo: missing: ${pattern}"; missing=1; fi
done <<'PATTERNS'
D849\.50 set command .* 1 taken
host message: Setok:1;SIG017
D58B\.80 set command .* 1 taken
424E\.01 request .* 1 taken
host message: Setok:1;SIG002
8042\.00 request .* 1 taken
host message: NETWORKSET:DATAIP0:.*VPN0PSWR:\*\*\*;
host message: 726SOBSetid1_2UID:BUID1_0:
the plug-in asked: date -s 2023-11-14 22:13:
--- signals written by the plug-in after cycle 1
 17 SIG017 +53\.5 
demo: done
PATTERNS
if grep -q "still waiting" <<< "${out}"; then echo "check_demo: a request file was not taken"; missing=1; fi
exit "${missing}"
