#!/usr/bin/env bash
# kernel.sh CACHE: Debian's own kernel for the share checks' virtual machine, unpacked into
# CACHE/<version> (image, modules, depmod run) once and kept there. Prints the version.
# Exits 3, saying why on stderr, where no kernel package can be had (not Debian, no package
# lists, no registry): the caller skips then.
set -euo pipefail
cache=$1
mkdir -p "$cache"

# The metapackage names the real image package ("linux-image-6.1.0-58-amd64").
image=$(apt-cache depends linux-image-amd64 2>/dev/null |
  sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*-amd64\)$/\1/p' | head -n 1) || true
if [ -z "$image" ]; then
  echo "apt-cache knows no linux-image-amd64 (not Debian, or no package lists)" >&2
  exit 3
fi
version=${image#linux-image-}
dir="$cache/$version"
if [ ! -f "$dir/ready" ]; then
  rm -rf "$dir" "$dir.part"
  mkdir -p "$dir.part/deb"
  # apt-get download as root warns that its sandbox user cannot write here; harmless.
  if ! (cd "$dir.part/deb" && apt-get download "$image" >/dev/null 2>&1); then
    rm -rf "$dir.part"
    echo "apt-get download $image failed" >&2
    exit 3
  fi
  dpkg-deb -x "$dir.part/deb/"*.deb "$dir.part/root"
  rm -rf "$dir.part/deb"
  depmod -b "$dir.part/root" "$version"
  touch "$dir.part/ready"
  mv "$dir.part" "$dir"
fi
echo "$version"
