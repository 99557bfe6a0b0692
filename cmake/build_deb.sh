#!/usr/bin/env bash
# Builds the Debian packages of a built tree (the target "deb" runs it):
#   build_deb.sh SOURCE_DIR BUILD_DIR OUT_DIR DEB_ARCH VERSION READELF
# -> OUT_DIR/lithium-battey_<version>_<arch>.deb        the plug-in: components runtime and development
#    OUT_DIR/lithium-battey-tools_<version>_<arch>.deb  hostsim and devsim: component tools
# each installed under /usr, with its copyright file and the changelog.
#
# The packages' bytes depend only on what goes in and on the release time (SOURCE_DATE_EPOCH, else
# what cmake/release_time.sh finds: the time a source archive carries, or that of the last
# commit): owners, modes and times are set here, whatever the umask, so two runs give the same
# files.
#
# Depends: the plug-in's is libc6 (>= V), V the newest GLIBC_ version it needs, read from its
# version needs (what dpkg-shlibdeps derives from them, for a cross-built library as well). The
# tools' is what dpkg-shlibdeps gives for them.
set -euo pipefail
src="$(cd "$1" && pwd -P)" build="$(cd "$2" && pwd)" out="$3" arch="$4" version="$5" readelf="$6"

changelog="${src}/debian/changelog"
logged="$(dpkg-parsechangelog -l "${changelog}" -S Version)"
if [[ "${logged}" != "${version}" ]]; then
  echo "build_deb: debian/changelog is at ${logged}, the header at ${version}: add a changelog entry" >&2
  exit 1
fi
SOURCE_DATE_EPOCH="$("$(dirname "$0")/release_time.sh" "${src}")"
export SOURCE_DATE_EPOCH
maintainer="$(dpkg-parsechangelog -l "${changelog}" -S Maintainer)"

work="$(mktemp -d "${build}/deb-stage.XXXXXX")"
trap 'rm -rf "${work}"' EXIT

# The binutils of the build's target, beside its readelf.
objcopy="${readelf%readelf}objcopy"

# stage PACKAGE COMPONENT...: installs the components into ${work}/PACKAGE (stripped, without the
# compiler's .comment note, as Debian's own packages are) with the package's documentation folder,
# and prints the root.
stage() {
  local package="$1" root="${work}/$1" component
  shift
  for component in "$@"; do
    DESTDIR="${root}" cmake --install "${build}" --prefix /usr --component "${component}" --strip >/dev/null
  done
  local file
  while IFS= read -r -d '' file; do
    if [[ "$(head -c 4 "${file}" | od -An -c | tr -d ' ')" == '177ELF' ]]; then
      "${objcopy}" --remove-section=.comment "${file}"
    fi
  done < <(find "${root}" -type f -print0)
  local doc="${root}/usr/share/doc/${package}"
  mkdir -p "${doc}"
  cp "${src}/debian/copyright" "${doc}/copyright"
  gzip -9nc "${changelog}" > "${doc}/changelog.gz"
  echo "${root}"
}

# build ROOT CONTROL: writes DEBIAN/ from the control text (Installed-Size is added), fixes owners,
# modes and times, and builds the package into OUT_DIR.
build() {
  local root="$1" control="$2"
  mkdir -p "${root}/DEBIAN"
  (cd "${root}" && find usr -type f | LC_ALL=C sort | xargs md5sum) > "${root}/DEBIAN/md5sums"
  local size
  size="$(du -s --apparent-size --block-size=1024 "${root}/usr" | cut -f1)"
  printf '%s\n' "${control}" | sed "/^Maintainer:/a Installed-Size: ${size}" > "${root}/DEBIAN/control"
  find "${root}" -type d -exec chmod 0755 {} +
  find "${root}" -type f -exec chmod 0644 {} +
  if [[ -d "${root}/usr/bin" ]]; then find "${root}/usr/bin" -type f -exec chmod 0755 {} +; fi
  find "${root}" -exec touch -h -d "@${SOURCE_DATE_EPOCH}" {} +
  local package
  package="$(sed -n 's/^Package: //p' "${root}/DEBIAN/control")"
  mkdir -p "${out}"
  dpkg-deb --root-owner-group -Zxz --build "${root}" "${out}/${package}_${version}_${arch}.deb" >/dev/null
  echo "${out}/${package}_${version}_${arch}.deb"
}

# ---- lithium-battey: the plug-in ----------------------------------------------------------------
root="$(stage lithium-battey runtime development)"
plugins=("${root}"/usr/lib/*/lithium-battey/libLithium_Battey.so)
lib="${plugins[0]}"
[[ -f "${lib}" ]] || { echo "build_deb: no plug-in under ${root}/usr/lib/*/lithium-battey/" >&2; exit 1; }
glibc="$("${readelf}" -V --wide "${lib}" |
  awk '/^Version needs section/ {on = 1; next} /^Version/ {on = 0} on' |
  grep -o 'Name: GLIBC_[0-9.]*' | sed 's/.*GLIBC_//' | sort -V | tail -n 1)"
[[ -n "${glibc}" ]] || { echo "build_deb: no GLIBC version need in ${lib}" >&2; exit 1; }
build "${root}" "Package: lithium-battey
Version: ${version}
Architecture: ${arch}
Multi-Arch: same
Maintainer: ${maintainer}
Depends: libc6 (>= ${glibc})
Section: libs
Priority: optional
Description: Battery-site device driver plug-in (driver 0960)
 The monitoring unit's host process loads this plug-in by path (dlopen) to
 serve the site device with battery units on a serial line. It lives in its
 own folder, /usr/lib/<triplet>/lithium-battey/, and is never linked against.
 .
 The package also holds the public C header of the shared records, the
 pkg-config module lithium-battey (variable plugin: the plug-in's path), the
 CMake package configuration Lithium_Battey, and the signal map
 /usr/share/lithium-battey/signals.json: what the plug-in writes into each
 signal."

# ---- lithium-battey-tools: hostsim and devsim ---------------------------------------------------
root="$(stage lithium-battey-tools tools)"
for page in "${root}"/usr/share/man/man1/*.1; do
  [[ -f "${page}" ]] || { echo "build_deb: no manual pages in the tools component (help2man missing?)" >&2; exit 1; }
  gzip -9n "${page}"
done
programs=("${root}/usr/bin/hostsim" "${root}/usr/bin/devsim")
# dpkg-shlibdeps reads the symbols files of the packages that hold the libraries the programs
# need. A cross build's libraries are not installed packages of this machine. When the programs
# were linked against Debian 11's libraries (cmake/ToolsForDebian11.cmake), the folder of those
# unpacked packages holds both the libraries and their packages' symbols files. Otherwise the
# libraries belong to the cross toolchain, whose packages carry none; the build machine's own files
# of the same release stand in for them, beside the cross toolchain's own file for libgcc_s, whose
# ARM entries have no counterpart elsewhere. What decides the dependency is the newest symbol
# versions the programs use, and those are named alike on every architecture; the oldest ones
# differ (armhf's C library starts at GLIBC_2.4), are not found in the stand-in files and ask for
# no version (dpkg-shlibdeps' warnings about them go to a log).
cached() { sed -n "s/^$1:[A-Z]*=//p" "${build}/CMakeCache.txt"; }
shlibdeps=(dpkg-shlibdeps -O)
triplet="$(basename "$(dirname "$(dirname "${plugins[0]}")")")"
if [[ "${arch}" != "$(dpkg --print-architecture)" && "$(cached DRV0960_TOOLS_FOR_DEBIAN11)" == ON ]]; then
  linked="$(cached DRV0960_TOOLS_LINK_ROOT)"
  shlibdeps+=("-S${linked}" "-l${linked}/lib/${triplet}" "-l${linked}/usr/lib/${triplet}")
elif [[ "${arch}" != "$(dpkg --print-architecture)" ]]; then
  cross="${work}/cross-libraries"
  mkdir -p "${cross}/DEBIAN" "${cross}/lib"
  native="$(dpkg --print-architecture)"
  for name in libc.so.6 libm.so.6 libstdc++.so.6 libgcc_s.so.1; do
    cp -L "/usr/${triplet}/lib/${name}" "${cross}/lib/"
  done
  cat "/var/lib/dpkg/info/libc6:${native}.symbols" "/var/lib/dpkg/info/libstdc++6:${native}.symbols" > "${cross}/DEBIAN/symbols"
  sed "s/ libgcc-s1-${arch}-cross / libgcc-s1 /" "/var/lib/dpkg/info/libgcc-s1-${arch}-cross.symbols" >> "${cross}/DEBIAN/symbols"
  shlibdeps+=("-S${cross}" "-l${cross}/lib")
fi
mkdir -p "${work}/shlibdeps/debian"
printf 'Source: lithium-battey\n\nPackage: lithium-battey-tools\nArchitecture: any\n' > "${work}/shlibdeps/debian/control"
if ! depends="$(cd "${work}/shlibdeps" && DEB_HOST_ARCH="${arch}" "${shlibdeps[@]}" "${programs[@]}" 2>"${work}/shlibdeps.log")"; then
  cat "${work}/shlibdeps.log" >&2
  exit 1
fi
depends="${depends#shlibs:Depends=}"
build "${root}" "Package: lithium-battey-tools
Version: ${version}
Architecture: ${arch}
Maintainer: ${maintainer}
Depends: ${depends}
Recommends: lithium-battey (= ${version})
Section: utils
Priority: optional
Description: Device and host stand-ins for the battery-site plug-in
 Two programs for trying the driver 0960 plug-in without the monitoring
 unit. devsim answers as the site device on a pseudo-terminal or a serial
 line, with faults on demand. hostsim loads the plug-in as the unit's host
 process does, polls the device on a serial line or replays a recording, and
 shows what the plug-in wrote into each signal, named by the signal map of
 the lithium-battey package."
