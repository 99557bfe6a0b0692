#!/usr/bin/env bash
# The public header compiles, with the strictest warnings as errors, as every C and C++ that a
# host may be written in; its layout assertions hold in each (on the build's target).
#   check_header_standards.sh CC CXX INCLUDE_DIR PROBE
set -euo pipefail
cc="$1" cxx="$2" include="$3" probe="$4"

common=(-Wall -Wextra -Wpedantic -Werror -Wpadded -Wconversion -Wsign-conversion -Wshadow -Wcast-align -Wundef
  -Wredundant-decls -Wmissing-declarations -I "${include}" -c -o /dev/null)
c_only=(-Wstrict-prototypes -Wmissing-prototypes -Wold-style-definition -Wc++-compat)
cxx_only=(-Wold-style-cast -Wzero-as-null-pointer-constant)

fail=0
for std in c89 c99 c11 c17; do
  if "${cc}" -x c "-std=${std}" "${common[@]}" "${c_only[@]}" "${probe}"; then echo "ok: ${std}"; else echo "FAIL: ${std}"; fail=1; fi
done
for std in c++98 c++11 c++17 c++20; do
  if "${cxx}" -x c++ "-std=${std}" "${common[@]}" "${cxx_only[@]}" "${probe}"; then echo "ok: ${std}"; else echo "FAIL: ${std}"; fail=1; fi
done
exit "${fail}"
