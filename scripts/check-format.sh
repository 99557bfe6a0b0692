#!/usr/bin/env bash
# Fails when a tracked C or C++ source differs from what clang-format makes of it (.clang-format).
#   scripts/check-format.sh [tree]     tree: a checkout or work tree, this one by default
set -euo pipefail
root="$(cd "${1:-$(dirname "$0")/..}" && pwd)"
cd "$root"

format="${CLANG_FORMAT:-clang-format}"
command -v "$format" >/dev/null || { echo "check-format: $format not found" >&2; exit 2; }

checked=0
unformatted=()
while IFS= read -r -d '' file; do
  checked=$((checked + 1))
  if ! "$format" --style=file --dry-run --Werror "$file" >/dev/null 2>&1; then
    unformatted+=("$file")
  fi
done < <(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')

if ((${#unformatted[@]})); then
  echo "check-format: ${#unformatted[@]} of ${checked} sources are not formatted (clang-format -i <file>):"
  printf '  %s\n' "${unformatted[@]}"
  exit 1
fi
echo "check-format: ${checked} sources formatted"
