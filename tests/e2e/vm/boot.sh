#!/usr/bin/env bash
# boot.sh KERNEL_ROOT VERSION INITRD OUT_DIR SECONDS: boots Debian's kernel in qemu with the
# host's root shared read-only over 9p and OUT_DIR shared writable; the initrd's /init runs
# OUT_DIR/run in the machine, whose last act is to power it off. No network card: inside there
# is only the loopback. The console goes to OUT_DIR/console.log; the machine is stopped after
# SECONDS. The accelerator goes to OUT_DIR/accel.
#
# KVM where it can run this kernel, else software emulation (E2E_VM_ACCEL=tcg or kvm chooses).
# A /dev/kvm that opens is not enough: a nested KVM for paravirtualised guests only (kvm_pvm,
# as in some cloud sandboxes) takes the machine and never boots a stock kernel. So KVM is
# chosen only with kvm_intel or kvm_amd loaded, and a KVM boot that has not reached the initrd
# within 20 s is stopped and started again with software emulation.
set -uo pipefail
kroot=$1 version=$2 initrd=$3 out=$4 seconds=$5
accel=${E2E_VM_ACCEL:-}
if [ -z "$accel" ]; then
  accel=tcg
  if { [ -d /sys/module/kvm_intel ] || [ -d /sys/module/kvm_amd ]; } &&
    (exec 3<>/dev/kvm) 2>/dev/null; then
    accel=kvm
  fi
fi

# boot ACCEL: runs the machine in the background; sets qemu_pid.
boot() {
  local cpu=max
  [ "$1" = kvm ] && cpu=host
  echo "$1" >"$out/accel"
  : >"$out/console.log"
  # Six processors: two programs, their X servers, the file servers and the watchers all run at
  # once, and software emulation runs one host thread per processor.
  qemu-system-x86_64 \
    -accel "$1" -cpu "$cpu" -smp 6 -m 3072 \
    -kernel "$kroot/boot/vmlinuz-$version" -initrd "$initrd" \
    -append "console=ttyS0 panic=-1 loglevel=4 rdinit=/init" \
    -nic none -nographic -no-reboot -monitor none -serial "file:$out/console.log" \
    -virtfs "local,path=/,mount_tag=root,security_model=none,readonly=on,multidevs=remap" \
    -virtfs "local,path=$out,mount_tag=out,security_model=none,multidevs=remap" \
    </dev/null >"$out/qemu.log" 2>&1 &
  qemu_pid=$!
}

stop() {
  kill -TERM "$qemu_pid" 2>/dev/null
  for _ in $(seq 50); do kill -0 "$qemu_pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$qemu_pid" 2>/dev/null
  wait "$qemu_pid" 2>/dev/null
}
trap stop EXIT

started=$SECONDS
boot "$accel"
if [ "$accel" = kvm ]; then
  while kill -0 "$qemu_pid" 2>/dev/null && ! grep -q "Run /init" "$out/console.log"; do
    if [ $((SECONDS - started)) -ge 20 ]; then
      echo "KVM did not boot the kernel within 20 s; software emulation instead"
      stop
      boot tcg
      break
    fi
    sleep 0.2
  done
fi
while kill -0 "$qemu_pid" 2>/dev/null; do
  if [ $((SECONDS - started)) -ge "$seconds" ]; then
    echo "the machine still ran after $seconds s; stopped"
    stop
    exit 124
  fi
  sleep 0.5
done
wait "$qemu_pid"
