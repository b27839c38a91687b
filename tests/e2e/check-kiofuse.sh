#!/usr/bin/env bash
# check-kiofuse.sh PREFIX CHECK_DIR, inside an X server: the relay folder on KDE's share
# mounts, as a KDE file dialog hands it to a program that is not KDE's own: a local path
# under $XDG_RUNTIME_DIR/kio-fuse-XXXXXX/ for an smb:// or sftp:// folder, served by kio-fuse
# through its KIO workers (no unnamed files, no links, so each message file is written hidden
# and renamed to its name; an open and close that writes nothing never reaches the server).
# All of it runs here, in user space and on 127.0.0.1: a session bus, smbd with a guest share
# and sshd with keys of the check's own for root, kio-fuse on a folder of the check's, and
# each URL mounted through kio-fuse's mountUrl on the bus. The sftp worker reads known hosts
# and keys from the account's home in passwd and cancels on a host it does not know: kio-fuse
# and its workers run in a mount namespace of their own where that home's .ssh is a folder
# holding only the test server's host key and the test key; the account's own .ssh must be
# the same afterwards. On each of the two mounts: Pelorin, its relay folder typed into its
# Settings window (the path holds ":" and "@"), sends one message and then the
# "Message Sent ..." its message area shows; Quindle sends a batch of E2E_KIOFUSE_ROWS rows
# (200 by default) imported through the file dialog. A close_write,moved_to,create watcher on
# the server's folder and one on the mounted folder must each hear close_write exactly once
# for every message file, by its final name; a poller on the server reads every .Xml as it
# appears or changes and must read each message whole; afterwards the server's folder must
# hold every message sent, byte for byte, and nothing else (no hidden temporary file, no
# .part or .fuse_hidden file). Last, Pelorin on the SMB mount once more with smbd under
# strace, which answers each rename 25 s late: the rename fails on the client (EIO, once the
# late answer comes), although the server made it, and kio-fuse answers lstat of the hidden
# name from its cache. No box may come up, and the relay must hear of the message once
# (E2E_KIOFUSE_LATE_RENAME=0 leaves this part out).
# Where there is no /dev/fuse, the check says so and passes without trying; anything else
# missing fails it.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/sharemount.sh"
mount_kind=kio-fuse
top_dir=$check_dir
rows=${E2E_KIOFUSE_ROWS:-200}
kio_fuse=/usr/lib/x86_64-linux-gnu/libexec/kio-fuse
kio_workers=/usr/lib/x86_64-linux-gnu/qt5/plugins/kf5/kio

if [ ! -c /dev/fuse ]; then
  echo "skipped: /dev/fuse is missing here, so no kio-fuse mount is tried"
  finish
  exit 0
fi
for tool in dbus-daemon gdbus smbd sshd ssh-keygen fusermount mountpoint findmnt unshare \
  inotifywait strace; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup installs it)"
done
[ -x "$kio_fuse" ] || fail "$kio_fuse is not installed (scripts/setup installs kio-fuse)"
for worker in smb sftp; do
  [ -f "$kio_workers/$worker.so" ] ||
    fail "$kio_workers/$worker.so is not installed (scripts/setup installs kio-extras)"
done

services="$top_dir/services"
mkdir -p "$services"/{kio-fuse,cache,data}
# The account's own .ssh, as the sftp worker finds it; and what it holds now, to show at the
# end that nothing there changed.
home=$(getent passwd "$(id -un)" | cut -d : -f 6)
[ -n "$home" ] || fail "the account $(id -un) has no home in passwd"
[ -d "$home" ] || fail "$home, the home of $(id -un) in passwd, is no folder"
ssh_state() {
  find "$home/.ssh" -printf '%P %y %m %s %T@\n' 2>/dev/null | sort
  find "$home/.ssh" -type f -exec md5sum {} + 2>/dev/null | sort
}
ssh_before=$(ssh_state)

# What the check started, ended in the EXIT trap whatever step failed: the program, the
# watchers and pollers, kio-fuse's mount and kio-fuse with its workers (each in a session of
# its own, where the runner would not see them; found by their mount namespace), the shared
# mount of the runtime folder, the servers and the bus. The programs get no session bus: only
# kio-fuse needs one.
kio_pid="" kio_ns="" kio_mount="" shared_parent=0

on_bus() { env DBUS_SESSION_BUS_ADDRESS="unix:path=$services/bus/socket" "$@"; }

# in_kio_namespace: the processes in kio-fuse's mount namespace, kio-fuse's workers among them.
in_kio_namespace() {
  local entry
  [ -n "$kio_ns" ] || return 0
  for entry in /proc/[0-9]*; do
    [ "$(readlink "$entry/ns/mnt" 2>/dev/null)" = "$kio_ns" ] && echo "${entry#/proc/}"
  done
}
kio_namespace_empty() { [ -z "$(in_kio_namespace)" ]; }

ssh_unchanged() {
  [ "$(ssh_state)" = "$ssh_before" ] && return 0
  echo "$home/.ssh changed while the check ran:"
  diff <(echo "$ssh_before") <(ssh_state) | sed 's/^/  /'
  return 1
}

# shellcheck disable=SC2317 # run by the EXIT trap
cleanup() {
  local pid rc=$?
  stop_program
  for pid in "${helpers[@]}"; do stop_pid "$pid"; done
  # kio-fuse ends once its mount is gone, and its workers when it has.
  if [ -n "$kio_mount" ] && mountpoint -q "$kio_mount"; then
    fusermount -u "$kio_mount" || fusermount -u -z "$kio_mount"
  fi
  [ -z "$kio_pid" ] || wait_until 5 ended "$kio_pid" || stop_pid "$kio_pid"
  wait_until 5 kio_namespace_empty
  for pid in $(in_kio_namespace); do
    echo "ending $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null) (pid $pid), left in kio-fuse's namespace"
    stop_pid "$pid"
  done
  [ "$shared_parent" = 0 ] || umount "$XDG_RUNTIME_DIR" || umount -l "$XDG_RUNTIME_DIR"
  stop_servers
  stop_pid "$bus_pid"
  ssh_unchanged || rc=1
  exit "$rc"
}
trap cleanup EXIT

start_session_bus
start_smbd
step "sshd on 127.0.0.1, with keys of the check's own"
start_sshd
echo "$(/usr/sbin/sshd -V 2>&1 | head -n 1) on 127.0.0.1:$ssh_port"

# --- kio-fuse, in a mount namespace of its own
step "kio-fuse in a mount namespace where $home/.ssh holds only the test keys"
# The sftp worker's .ssh: the test server's host key, known by its address, and the key for
# root. Bound over the home's .ssh, or over the home where it has none.
kio_ssh="$services/kio-fuse/home/.ssh"
mkdir -p "$kio_ssh" || fail "no $kio_ssh made"
chmod 0700 "$kio_ssh"
echo "[127.0.0.1]:$ssh_port $(cut -d ' ' -f 1,2 "$ssh_dir/host_key.pub")" >"$kio_ssh/known_hosts"
cp "$ssh_dir/root_key" "$kio_ssh/id_ed25519"
cp "$ssh_dir/root_key.pub" "$kio_ssh/id_ed25519.pub"
chmod 0600 "$kio_ssh"/*
if [ -d "$home/.ssh" ]; then
  bind_from=$kio_ssh bind_over="$home/.ssh"
else
  bind_from=$(dirname "$kio_ssh") bind_over=$home
fi
# A mount made in the namespace shows outside only below a mount that is shared with it: the
# runtime folder becomes a shared mount of itself, the namespace gets a peer of it, and
# kio-fuse mounts below it, where a KDE session has it too.
mount --bind "$XDG_RUNTIME_DIR" "$XDG_RUNTIME_DIR" || fail "no mount of $XDG_RUNTIME_DIR made"
shared_parent=1
mount --make-shared "$XDG_RUNTIME_DIR" || fail "$XDG_RUNTIME_DIR could not be made shared"
kio_mount=$(mktemp -d "$XDG_RUNTIME_DIR/kio-fuse-XXXXXX") || fail "no kio-fuse folder made"
# In the namespace, the mount that holds .ssh becomes private first (where it is shared, as
# / is under systemd, the bind would show outside too), then the test folder is bound over it.
# The workers keep their caches and settings in the check's folders, not in the home.
# shellcheck disable=SC2016 # expanded by the namespace's shell
unshare -m --propagation unchanged -- sh -c \
  'mount --make-private "$(findmnt -n -o TARGET -T "$2")" && mount --bind "$1" "$2" &&
     shift 2 && exec "$@"' sh "$bind_from" "$bind_over" \
  env -u SSH_AUTH_SOCK DBUS_SESSION_BUS_ADDRESS="unix:path=$services/bus/socket" \
  XDG_CACHE_HOME="$services/cache" XDG_DATA_HOME="$services/data" KDE_FORK_SLAVES=1 \
  "$kio_fuse" -f "$kio_mount" >"$services/kio-fuse/log" 2>&1 &
kio_pid=$!
own_ns=$(readlink /proc/$$/ns/mnt)
namespace_made() { kio_ns=$(readlink "/proc/$kio_pid/ns/mnt") && [ "$kio_ns" != "$own_ns" ]; }
wait_until 5 namespace_made || fail "no mount namespace for kio-fuse: $(cat "$services/kio-fuse/log")"
kio_on_bus() {
  [ "$(on_bus gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.NameHasOwner org.kde.KIOFuse 2>/dev/null)" = "(true,)" ]
}
wait_until 10 mountpoint -q "$kio_mount" ||
  fail "kio-fuse mounted nothing on $kio_mount: $(tail -n 5 "$services/kio-fuse/log")"
wait_until 10 kio_on_bus ||
  fail "kio-fuse is not on the bus: $(tail -n 5 "$services/kio-fuse/log")"
echo "kio-fuse (pid $kio_pid, $kio_ns): $(findmnt -n -o FSTYPE,OPTIONS "$kio_mount")"
[ "$(ssh_state)" = "$ssh_before" ] || fail "$home/.ssh outside kio-fuse's namespace changed"

# mount_url URL: kio-fuse mounts it and names the local folder (mounted).
mount_url() {
  local answer
  step "mountUrl $1"
  answer=$(on_bus timeout 30 gdbus call --session -d org.kde.KIOFuse -o /org/kde/KIOFuse \
    -m org.kde.KIOFuse.VFS.mountUrl "$1" 2>&1) ||
    fail "kio-fuse did not mount $1: $answer; $(tail -n 5 "$services/kio-fuse/log")"
  mounted=$(sed -n "s/^('\(.*\)',)\$/\1/p" <<<"$answer")
  [ -n "$mounted" ] || fail "mountUrl $1 gave no folder: $answer"
  [ -d "$mounted" ] || fail "mountUrl $1 gave $mounted, which is no folder"
  echo "mounted on $mounted"
}
mount_url "smb://127.0.0.1:$smb_port/relay/"
smb_mount=$mounted
mount_url "sftp://root@127.0.0.1:$ssh_port$sftp_folder/"
sftp_mount=$mounted
for pid in $(in_kio_namespace); do
  echo "  in kio-fuse's namespace: $(tr '\0' ' ' <"/proc/$pid/cmdline") (pid $pid)"
done

# --- the parts, on each mount; last, a send whose rename the server carries out but answers
# too late (left out with E2E_KIOFUSE_LATE_RENAME=0).
late=late
[ "${E2E_KIOFUSE_LATE_RENAME:-1}" != 0 ] || late=""
all_parts "$smb_mount" "$sftp_mount" "$late"
step "$home/.ssh is as it was"
ssh_unchanged || fail "$home/.ssh changed"
finish
