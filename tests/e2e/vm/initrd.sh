#!/usr/bin/env bash
# initrd.sh KERNEL_ROOT VERSION OUT: the share checks' initrd (gzip'd newc cpio) into OUT:
# the static busybox, /init from this folder and the modules that mounting the root needs,
# in the order modprobe --show-depends gives them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kroot=$1 version=$2 out=$3
busybox=$(command -v busybox) || { echo "busybox is not installed" >&2; exit 1; }
if ldd "$busybox" >/dev/null 2>&1; then
  echo "$busybox is not linked statically (busybox-static)" >&2
  exit 1
fi
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{bin,dev,proc,sys,modules}
cp "$busybox" "$tree/bin/busybox"
cp "$here/init" "$tree/init"
chmod 755 "$tree/init"
: >"$tree/modules.order"
for module in virtio_pci 9pnet_virtio 9p overlay; do
  modprobe -d "$kroot" -S "$version" --show-depends "$module" | while read -r kind path _; do
    [ "$kind" = insmod ] || continue
    name=$(basename "$path")
    grep -qx "$name" "$tree/modules.order" && continue
    cp "$path" "$tree/modules/$name"
    echo "$name" >>"$tree/modules.order"
  done
done
(cd "$tree" && find . | busybox cpio -o -H newc 2>/dev/null) | gzip -1 >"$out.part"
mv "$out.part" "$out"
