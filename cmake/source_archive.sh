#!/usr/bin/env bash
# Writes the source archive of a tree:
#   source_archive.sh SOURCE_DIR VERSION OUT.tar.xz
# -> lithium-battey-<version>/ holding the committed files of HEAD (from a git checkout) or the
# files of an unpacked archive (anything but build/ and out/), plus debian/source-date-epoch, the
# release time (cmake/release_time.sh), so that the archive packages itself with the same bytes.
# Names sorted, owners, modes and times fixed: the same sources and release time give the same
# archive from a git checkout and from the unpacked archive alike, whatever the umask.
set -euo pipefail
src="$(cd "$1" && pwd -P)" version="$2" out="$3"
here="$(dirname "$0")"
epoch="$("${here}/release_time.sh" "${src}")"
top="lithium-battey-${version}"

work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT
mkdir "${work}/${top}"
if [[ "$(git -C "${src}" rev-parse --show-toplevel 2>/dev/null)" == "${src}" ]]; then
  git -C "${src}" archive --format=tar HEAD | tar -C "${work}/${top}" -xf -
else
  tar -C "${src}" --exclude=./build --exclude=./out -cf - . | tar -C "${work}/${top}" -xf -
fi
echo "${epoch}" > "${work}/${top}/debian/source-date-epoch"
tar -C "${work}" --sort=name --format=gnu --mtime="@${epoch}" --owner=0 --group=0 --numeric-owner \
    --mode='u+rwX,go=rX' -cf - "${top}" | xz -9 -T1 > "${out}"
