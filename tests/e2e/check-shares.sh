#!/usr/bin/env bash
# check-shares.sh PREFIX CHECK_DIR: the Pelorin and Quindle checks with the relay folder on
# network shares: NFSv3, NFSv4.2 and SMB3 (the kernel's cifs, and smbnetfs through FUSE),
# each served on 127.0.0.1 by the machine that mounts it, with a close_write,moved_to watcher
# on the server's folder as well as the client's, and a relay on the server that polls its
# folder during a Quindle batch, checking each file it reads is whole and that nothing else
# stays behind. This machine's kernel has no NFS or SMB client, so all of it runs in a
# virtual machine: Debian's own kernel in qemu, with this machine's root shared read-only
# (tests/e2e/vm says how). Where qemu or the kernel package cannot be had, the check says so
# and passes without trying.
# E2E_SHARES: the shares to try (default: nfs3 nfs4 cifs smbnetfs); E2E_SHARES_ROWS: the
# batch's rows (default 300); E2E_VM_ACCEL=tcg|kvm: the accelerator, chosen otherwise.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
vm_dir="$e2e_dir/vm"

skip() {
  echo "skipped: $*"
  finish
  exit 0
}
command -v qemu-system-x86_64 >/dev/null ||
  skip "qemu-system-x86_64 is not installed, so no virtual machine serves the shares"
[ "$(uname -m)" = x86_64 ] || skip "this is no x86_64 machine"
for tool in busybox modprobe depmod dpkg-deb apt-get smbd smbpasswd rpc.nfsd rpc.mountd exportfs \
  rpcbind mount.nfs mount.cifs smbnetfs inotifywait; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup installs it)"
done

cache=${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/kestrine-vm
kversion=$(bash "$vm_dir/kernel.sh" "$cache" 2>"$check_dir/kernel.stderr")
case $? in
  0) ;;
  3) skip "no Debian kernel package for the virtual machine: $(cat "$check_dir/kernel.stderr")" ;;
  *) fail "the kernel package could not be unpacked: $(cat "$check_dir/kernel.stderr")" ;;
esac
kroot="$cache/$kversion/root"
initrd="$check_dir/initrd.gz"
bash "$vm_dir/initrd.sh" "$kroot" "$kversion" "$initrd" || fail "no initrd made"

out="$check_dir/vm"
mkdir -p "$out"
shares=${E2E_SHARES:-nfs3 nfs4 cifs smbnetfs}
cat >"$out/params" <<PARAMS
prefix='$prefix'
e2e_dir='$e2e_dir'
kroot='$kroot'
kversion='$kversion'
rows='${E2E_SHARES_ROWS:-300}'
shares='$shares'
smbnetfs_debug='${E2E_SMBNETFS_DEBUG:-0}'
PARAMS
# The machine's first process: the checks in a session of their own, then power off.
cat >"$out/run" <<RUN
mount -t proc proc /proc
setsid bash '$vm_dir/inside.sh' /kestrine-out >/kestrine-out/inside.log 2>&1
sync
echo o >/proc/sysrq-trigger
RUN

step "boot $kversion in qemu (${E2E_VM_ACCEL:-accelerator chosen by boot.sh}); the shares inside: $shares"
booted_at=$SECONDS
bash "$vm_dir/boot.sh" "$kroot" "$kversion" "$initrd" "$out" "${E2E_SHARES_VM_SECONDS:-540}"
rc=$?
echo "the machine ran $((SECONDS - booted_at)) s with $(cat "$out/accel" 2>/dev/null), exit status $rc"
echo "---- inside the machine"
sed 's/^/  /' "$out/inside.log" 2>/dev/null
if [ ! -f "$out/done" ]; then
  echo "---- the machine's console, last lines"
  tail -n 40 "$out/console.log" | sed 's/^/  /'
  [ -f "$out/fault" ] && fail "the machine could not set up the shares: $(cat "$out/fault")"
  fail "the machine ended before the checks were done (status $rc)"
fi

failed=()
for share in $shares; do
  step "$share"
  sed 's/^/  /' "$out/$share/summary"
  [ "$(cat "$out/$share/verdict" 2>/dev/null)" = PASS ] || failed+=("$share")
done
if [ ${#failed[@]} -gt 0 ]; then
  for share in "${failed[@]}"; do
    for log in "$out/$share"/*.log; do
      [ "$(tail -n 1 "$log")" = "all steps passed" ] && continue
      echo "---- $share/$(basename "$log")"
      sed 's/^/  /' "$log"
    done
  done
  fail "the relay folder on ${failed[*]} did not hold"
fi
finish
