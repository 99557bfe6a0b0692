#!/usr/bin/env bash
# The source archive builds the packages that the git checkout builds, byte for byte, in another
# folder and without git. Whatever state the work tree is in, what is compared is HEAD: the
# archive made from it (umask 077), unpacked elsewhere and built in a build folder of its own, as
# the calling build was configured (compilers, build type, toolchain), from nothing that build
# compiled, against HEAD's own packages; those must be the same bytes. HEAD's packages are the
# calling build's when the work tree is HEAD (nothing changed, nothing untracked: the packages
# the suite checks are then the ones compared); otherwise a clean copy of HEAD (fetched into a
# repository of its own) is built beside the archive. The unpacked tree then makes the same
# archive again (umask 022). Run inside an unpacked archive, the tree's files stand for HEAD.
#   check_source_archive.sh SOURCE_DIR BUILD_DIR VERSION DEB_ARCH READELF
set -euo pipefail
src="$(cd "$1" && pwd -P)" build="$(cd "$2" && pwd -P)" version="$3" arch="$4" readelf="$5"
unset SOURCE_DATE_EPOCH

work="$(mktemp -d "${build}/archive-check.XXXXXX")"
trap 'rm -rf "${work}"' EXIT
fail=0
tree_is_head=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; fi; }

# The clean copy. Of a git checkout: HEAD alone, in a repository of its own (so that the release
# time is still the last commit's). Of an unpacked archive: its files, as the archive takes them.
clean="${work}/clean"
if [[ "$(git -C "${src}" rev-parse --show-toplevel 2>/dev/null)" == "${src}" ]]; then
  head="$(git -C "${src}" rev-parse HEAD)"
  echo "HEAD ${head}"
  if [[ -z "$(git -C "${src}" status --porcelain)" ]]; then
    tree_is_head=1
  else
    echo "the work tree differs from HEAD ($(git -C "${src}" status --porcelain | wc -l) paths): its changes are not compared"
  fi
  git init --quiet "${clean}"
  git -C "${clean}" fetch --quiet --no-tags "${src}" HEAD
  git -C "${clean}" -c advice.detachedHead=false checkout --quiet --detach FETCH_HEAD
  check "the clean copy is HEAD" '[[ "$(git -C "${clean}" rev-parse HEAD)" == "${head}" ]]'
else
  echo "not a git checkout: its files are compared"
  mkdir "${clean}"
  tar -C "${src}" --exclude=./build --exclude=./out -cf - . | tar -C "${clean}" -xf -
fi
epoch="$("${src}/cmake/release_time.sh" "${src}")"

archive="${work}/lithium-battey-${version}.tar.xz"
(umask 077 && "${clean}/cmake/source_archive.sh" "${clean}" "${version}" "${archive}")
echo "archive: $(stat -c %s "${archive}") bytes"
mkdir "${work}/elsewhere"
tar -C "${work}/elsewhere" -xJf "${archive}"
copy="${work}/elsewhere/lithium-battey-${version}"
check "the archive carries its release time (${epoch})" '[[ "$(cat "${copy}/debian/source-date-epoch")" == "${epoch}" ]]'

# Both builds lie where this one lies relative to its sources (file names in the objects are
# relative to the source tree), configured alike. Debian 11's C library files for the tools are
# an input, as the compilers are: the calling build's are taken, not fetched again.
case "${build}/" in
  "${src}"/*) relative="${build#"${src}"/}" ;;
  *) relative="build/$(basename "${build}")" ;;
esac
cache() { sed -n "s/^$1:[A-Z]*=//p" "${build}/CMakeCache.txt"; }
options=(-DCMAKE_BUILD_TYPE="$(cache CMAKE_BUILD_TYPE)" -DCMAKE_C_COMPILER="$(cache CMAKE_C_COMPILER)"
         -DCMAKE_CXX_COMPILER="$(cache CMAKE_CXX_COMPILER)" -DDRV0960_WERROR="$(cache DRV0960_WERROR)"
         -DDRV0960_TESTS=OFF -DDRV0960_BENCH=OFF)
if [[ "$(cache DRV0960_TOOLS_FOR_DEBIAN11)" == ON ]]; then
  options+=(-DDRV0960_TOOLS_FOR_DEBIAN11=ON -DDRV0960_TOOLS_LINK_ROOT="$(cache DRV0960_TOOLS_LINK_ROOT)")
elif [[ -n "$(cache DRV0960_TOOLS_FOR_DEBIAN11)" ]]; then
  options+=(-DDRV0960_TOOLS_FOR_DEBIAN11=OFF)
fi
toolchain="$(cache CMAKE_TOOLCHAIN_FILE)"
# packages TREE: builds TREE's packages in TREE/<relative>, with git out of reach above the work
# folder (the unpacked archive must not find the checkout's).
packages() {
  local tree="$1" options_here=("${options[@]}")
  [[ -z "${toolchain}" ]] || options_here+=(-DCMAKE_TOOLCHAIN_FILE="${tree}/${toolchain#"${src}"/}")
  if ! (export GIT_CEILING_DIRECTORIES="${work}" &&
        cmake -S "${tree}" -B "${tree}/${relative}" -G Ninja "${options_here[@]}" > "${work}/build.log" 2>&1 &&
        cmake --build "${tree}/${relative}" -j4 --target deb >> "${work}/build.log" 2>&1); then
    tail -n 30 "${work}/build.log"
    echo "FAIL: ${tree#"${work}"/} does not build its packages"
    exit 1
  fi
}
if ((tree_is_head)); then
  echo "the work tree is HEAD: its build's packages stand for HEAD's"
  head_packages="${work}/head-packages"
  (umask 022 && "${src}/cmake/build_deb.sh" "${src}" "${build}" "${head_packages}" "${arch}" "${version}" "${readelf}" \
     >/dev/null)
else
  packages "${clean}"
  head_packages="${clean}/${relative}/packages"
fi
packages "${copy}"

for deb in "${head_packages}"/*.deb; do
  name="$(basename "${deb}")"
  other="${copy}/${relative}/packages/${name}"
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
check "two packages from each" '(($(ls "${head_packages}"/*.deb | wc -l) == 2))'

(umask 022 && GIT_CEILING_DIRECTORIES="${work}" "${copy}/cmake/source_archive.sh" "${copy}" "${version}" "${work}/again.tar.xz")
check "the unpacked archive makes the same archive" 'cmp "${archive}" "${work}/again.tar.xz"'
exit "${fail}"
