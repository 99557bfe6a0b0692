#!/usr/bin/env bash
# Builds the Debian package of the plug-in from a built tree (the target "deb" runs it):
#   build_deb.sh SOURCE_DIR BUILD_DIR OUT_DIR DEB_ARCH VERSION READELF
# -> OUT_DIR/lithium-battey_<version>_<arch>.deb, holding the runtime and development components
# installed under /usr, the copyright file and the changelog.
#
# The package's bytes depend only on what goes in and on SOURCE_DATE_EPOCH (default: the time
# of the last commit, else the changelog's date): owners, modes and times are set here, so two
# runs give the same file. Depends: libc6 (>= V), where V is the newest GLIBC_ version that
# the library needs, read from its version needs (what dpkg-shlibdeps derives from them too, and
# it works the same for a cross-built library).
set -euo pipefail
src="$(cd "$1" && pwd)" build="$(cd "$2" && pwd)" out="$3" arch="$4" version="$5" readelf="$6"
package=lithium-battey

changelog="${src}/debian/changelog"
logged="$(dpkg-parsechangelog -l "${changelog}" -S Version)"
if [[ "${logged}" != "${version}" ]]; then
  echo "build_deb: debian/changelog is at ${logged}, the header at ${version}: add a changelog entry" >&2
  exit 1
fi
if [[ -z "${SOURCE_DATE_EPOCH:-}" ]]; then
  SOURCE_DATE_EPOCH="$(git -C "${src}" log -1 --format=%ct 2>/dev/null || dpkg-parsechangelog -l "${changelog}" -S Timestamp)"
fi
export SOURCE_DATE_EPOCH

stage="$(mktemp -d "${build}/deb-stage.XXXXXX")"
trap 'rm -rf "${stage}"' EXIT
root="${stage}/root"
for component in runtime development; do
  DESTDIR="${root}" cmake --install "${build}" --prefix /usr --component "${component}" --strip >/dev/null
done
doc="${root}/usr/share/doc/${package}"
mkdir -p "${doc}"
cp "${src}/debian/copyright" "${doc}/copyright"
gzip -9nc "${changelog}" > "${doc}/changelog.gz"

plugins=("${root}"/usr/lib/*/"${package}"/libLithium_Battey.so)
lib="${plugins[0]}"
[[ -f "${lib}" ]] || { echo "build_deb: no plug-in under ${root}/usr/lib/*/${package}/" >&2; exit 1; }
glibc="$("${readelf}" -V --wide "${lib}" |
  awk '/^Version needs section/ {on = 1; next} /^Version/ {on = 0} on' |
  grep -o 'Name: GLIBC_[0-9.]*' | sed 's/.*GLIBC_//' | sort -V | tail -n 1)"
[[ -n "${glibc}" ]] || { echo "build_deb: no GLIBC version need in ${lib}" >&2; exit 1; }

find "${root}" -type d -exec chmod 0755 {} +
find "${root}" -type f -exec chmod 0644 {} +
mkdir -p "${root}/DEBIAN"
(cd "${root}" && find usr -type f | LC_ALL=C sort | xargs md5sum) > "${root}/DEBIAN/md5sums"
size="$(du -s --apparent-size --block-size=1024 "${root}/usr" | cut -f1)"
summary="Battery-site device driver plug-in (driver 0960)"
cat > "${root}/DEBIAN/control" <<CONTROL
Package: ${package}
Version: ${version}
Architecture: ${arch}
Multi-Arch: same
Maintainer: $(dpkg-parsechangelog -l "${changelog}" -S Maintainer)
Installed-Size: ${size}
Depends: libc6 (>= ${glibc})
Section: libs
Priority: optional
Description: ${summary}
 The monitoring unit's host process loads this plug-in by path (dlopen) to
 serve the site device with battery units on a serial line. It lives in its
 own folder, /usr/lib/<triplet>/${package}/, and is never linked against.
 .
 The package also holds the public C header of the shared records, the
 pkg-config module ${package} (variable plugin: the plug-in's path), the
 CMake package configuration Lithium_Battey, and the signal map
 /usr/share/${package}/signals.json: what the plug-in writes into each
 signal.
CONTROL
chmod 0644 "${root}/DEBIAN/control" "${root}/DEBIAN/md5sums"
find "${root}" -exec touch -h -d "@${SOURCE_DATE_EPOCH}" {} +

mkdir -p "${out}"
deb="${out}/${package}_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "${root}" "${deb}" >/dev/null
echo "${deb}"
