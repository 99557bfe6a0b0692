#!/usr/bin/env bash
# The source archive builds the packages that the git checkout builds, byte for byte, in another
# folder and without git: makes the archive of HEAD (umask 077), unpacks it elsewhere, builds it
# as this build was configured, and compares its packages with this build's; the unpacked tree
# then makes the same archive again (umask 022). Skipped (exit 77) outside a git checkout or when
# tracked files differ from HEAD, since this build is then not of the archived sources.
#   check_source_archive.sh SOURCE_DIR BUILD_DIR VERSION READELF DEB_ARCH
set -euo pipefail
src="$(cd "$1" && pwd -P)" build="$(cd "$2" && pwd -P)" version="$3" readelf="$4" arch="$5"
unset SOURCE_DATE_EPOCH

if [[ "$(git -C "${src}" rev-parse --show-toplevel 2>/dev/null)" != "${src}" ]]; then
  echo "not a git checkout: nothing to compare the archive with"
  exit 77
fi
if ! git -C "${src}" diff --quiet HEAD --; then
  echo "tracked files differ from HEAD: this build is not of the archived sources"
  git -C "${src}" diff --stat HEAD -- | tail -n 1
  exit 77
fi

work="$(mktemp -d "${build}/archive-check.XXXXXX")"
trap 'rm -rf "${work}"' EXIT
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; fi; }

archive="${work}/lithium-battey-${version}.tar.xz"
(umask 077 && "${src}/cmake/source_archive.sh" "${src}" "${version}" "${archive}")
echo "archive: $(stat -c %s "${archive}") bytes"
mkdir "${work}/elsewhere"
tar -C "${work}/elsewhere" -xJf "${archive}"
copy="${work}/elsewhere/lithium-battey-${version}"
check "the archive carries its release time" '[[ "$(cat "${copy}/debian/source-date-epoch")" == "$(git -C "${src}" log -1 --format=%ct)" ]]'

# The copy's build lies where this one lies relative to its sources (file names in the objects
# are relative to the source tree), configured alike.
case "${build}/" in
  "${src}"/*) copy_build="${copy}/${build#"${src}"/}" ;;
  *) copy_build="${work}/copy-build" ;;
esac
cache() { sed -n "s/^$1:[A-Z]*=//p" "${build}/CMakeCache.txt"; }
options=(-DCMAKE_BUILD_TYPE="$(cache CMAKE_BUILD_TYPE)" -DCMAKE_C_COMPILER="$(cache CMAKE_C_COMPILER)"
         -DCMAKE_CXX_COMPILER="$(cache CMAKE_CXX_COMPILER)" -DDRV0960_WERROR="$(cache DRV0960_WERROR)"
         -DDRV0960_TESTS=OFF -DDRV0960_BENCH=OFF)
toolchain="$(cache CMAKE_TOOLCHAIN_FILE)"
[[ -z "${toolchain}" ]] || options+=(-DCMAKE_TOOLCHAIN_FILE="${copy}/${toolchain#"${src}"/}")
# No git above the copy may be taken for its own: the copy's build runs with git out of reach.
if ! (export GIT_CEILING_DIRECTORIES="${work}" &&
      cmake -S "${copy}" -B "${copy_build}" -G Ninja "${options[@]}" > "${work}/copy-build.log" 2>&1 &&
      cmake --build "${copy_build}" -j4 --target deb >> "${work}/copy-build.log" 2>&1); then
  tail -n 30 "${work}/copy-build.log"
  echo "FAIL: the unpacked archive does not build its packages"
  exit 1
fi

"${src}/cmake/build_deb.sh" "${src}" "${build}" "${work}/checkout" "${arch}" "${version}" "${readelf}" >/dev/null
for deb in "${work}/checkout"/*.deb; do
  name="$(basename "${deb}")"
  other="${copy_build}/packages/${name}"
  if ! cmp -s "${deb}" "${other}"; then
    echo "FAIL: ${name} differs between the git checkout and the unpacked archive"
    mkdir -p "${work}/a" "${work}/b"
    dpkg-deb -R "${deb}" "${work}/a/${name}"
    [[ -f "${other}" ]] && dpkg-deb -R "${other}" "${work}/b/${name}"
    diff -r "${work}/a/${name}" "${work}/b/${name}" | head -n 20 || true
    fail=1
  else
    echo "${name}: the same bytes from the checkout and from the archive"
  fi
done

(umask 022 && GIT_CEILING_DIRECTORIES="${work}" "${copy}/cmake/source_archive.sh" "${copy}" "${version}" "${work}/again.tar.xz")
check "the unpacked archive makes the same archive" 'cmp "${archive}" "${work}/again.tar.xz"'
exit "${fail}"
