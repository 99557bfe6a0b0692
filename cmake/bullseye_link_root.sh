#!/usr/bin/env bash
# Makes the folder that hostsim and devsim are linked against, so that they run on Debian 11
# (bullseye: glibc 2.31, libstdc++ 10, and so Ubuntu 20.04) as on every newer system:
#   bullseye_link_root.sh DEB_ARCH DIR
# -> DIR holding Debian 11's C library (libc6, libc6-dev) and libgcc_s (libgcc-s1) for DEB_ARCH,
#    unpacked, not installed: nothing in it runs, the linker only reads it. Its absolute symbolic
#    links are made relative, so that none of them leads out of DIR to the build machine's own
#    libraries, and libgcc_s.so names libgcc_s.so.1 for the linker. DIR/DEBIAN/symbols holds the
#    symbols files of the libraries' packages (what dpkg-shlibdeps reads for a cross build).
# The packages come through debootstrap (--download-only: nothing is run or installed, no root is
# needed) from the Debian mirror this machine's package manager uses (cmake/debian_mirror.sh;
# DRV0960_DEBIAN_MIRROR names another, such as an archive mirror once Debian 11 has moved there).
# A DIR made before from the same recipe is kept as it is: once per build folder.
set -euo pipefail
arch="$1" root="$2"
mirrors="$("$(dirname "$0")/debian_mirror.sh")"
packages=(libc6 libc6-dev libgcc-s1)
recipe="bullseye ${arch} ${packages[*]}"
stamp="${root}/.recipe"
if [[ -f "${stamp}" && "$(cat "${stamp}")" == "${recipe}" ]]; then
  exit 0
fi
PATH="${PATH}:/usr/sbin:/sbin"  # debootstrap's folder, for a user without it on PATH (no root is needed)
command -v debootstrap >/dev/null || { echo "bullseye_link_root: debootstrap is not installed (Debian package debootstrap)" >&2; exit 1; }

rm -rf "${root}" "${root}.download"
mkdir -p "${root}/DEBIAN"
fetched=""
for mirror in ${mirrors}; do
  rm -rf "${root}.download"
  if debootstrap --download-only --variant=minbase --arch="${arch}" --include=libc6-dev bullseye \
       "${root}.download" "${mirror}" > "${root}.log" 2>&1; then
    fetched="${mirror}"
    break
  fi
done
if [[ -z "${fetched}" ]]; then
  tail -n 20 "${root}.log" >&2
  echo "bullseye_link_root: debootstrap could not fetch Debian 11 (${arch}) from ${mirrors}" >&2
  exit 1
fi
for package in "${packages[@]}"; do
  debs=("${root}.download/var/cache/apt/archives/${package}_"*"_${arch}.deb")
  [[ -f "${debs[0]}" ]] || { echo "bullseye_link_root: ${package} (${arch}) was not fetched" >&2; exit 1; }
  dpkg-deb -x "${debs[0]}" "${root}"
  if dpkg-deb --ctrl-tarfile "${debs[0]}" | tar -t | grep -x './symbols' >/dev/null; then
    dpkg-deb --ctrl-tarfile "${debs[0]}" | tar -xOf - ./symbols >> "${root}/DEBIAN/symbols"
  fi
  echo "${package} $(dpkg-deb -f "${debs[0]}" Version) ${fetched}" >> "${root}/DEBIAN/versions"
done
rm -rf "${root}.download" "${root}.log"

while IFS= read -r -d '' link; do
  target="$(readlink "${link}")"
  ln -sfn "$(realpath -m --relative-to="$(dirname "${link}")" "${root}${target}")" "${link}"
done < <(find "${root}" -type l -lname '/*' -print0)
libgcc=("${root}"/lib/*/libgcc_s.so.1)
ln -sfn libgcc_s.so.1 "$(dirname "${libgcc[0]}")/libgcc_s.so"
echo "${recipe}" > "${stamp}"
