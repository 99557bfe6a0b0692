#!/usr/bin/env bash
# Prints the release time of a source tree, in seconds since 1970 (SOURCE_DATE_EPOCH for the
# packages and the source archive):
#   release_time.sh SOURCE_DIR
# SOURCE_DATE_EPOCH itself when it is set; else the time that a source archive carries
# (debian/source-date-epoch, written into the archive by source_archive.sh and never committed);
# else the time of the last commit when SOURCE_DIR is the top of a git checkout; else the date of
# the newest debian/changelog entry.
set -euo pipefail
src="$(cd "$1" && pwd -P)"
if [[ -n "${SOURCE_DATE_EPOCH:-}" ]]; then
  epoch="${SOURCE_DATE_EPOCH}"
elif [[ -f "${src}/debian/source-date-epoch" ]]; then
  epoch="$(cat "${src}/debian/source-date-epoch")"
elif [[ "$(git -C "${src}" rev-parse --show-toplevel 2>/dev/null)" == "${src}" ]]; then
  epoch="$(git -C "${src}" log -1 --format=%ct)"
else
  epoch="$(dpkg-parsechangelog -l "${src}/debian/changelog" -S Timestamp)"
fi
[[ "${epoch}" =~ ^[0-9]+$ ]] || { echo "release_time: '${epoch}' is not a time" >&2; exit 1; }
echo "${epoch}"
