#!/usr/bin/env bash
# check-gvfs.sh PREFIX CHECK_DIR, inside an X server: the relay folder on the desktop's own
# share mounts, as a user who opened smb:// or sftp:// in a file manager finds it: a folder
# under $XDG_RUNTIME_DIR/gvfs/, served by gvfsd-fuse (gvfs has no unnamed files and no links,
# so each message file is written hidden and renamed to its name). All of it runs here, in
# user space and on 127.0.0.1: a session bus, gvfsd (it mounts gvfsd-fuse itself), smbd with a
# guest share and sshd with a key of its own for root, each mounted with gio mount. On each of
# the two mounts: Pelorin, its relay folder typed into its Settings window (the path holds
# ":", "," and "="), sends one message and then the "Message Sent ..." its message area shows;
# Quindle sends a batch of E2E_GVFS_ROWS rows (200 by default) imported through the file
# dialog. A close_write,moved_to,create watcher on the server's folder and one on the mounted
# folder must each hear close_write exactly once for every message file, by its final name
# (a relay service that waits for close_write on the server must hear of each file, and only
# once); a poller on the server reads every .Xml as it appears or changes and must read each
# message whole, never part of one; afterwards the server's folder must hold every message
# sent, byte for byte, and nothing else (no hidden temporary file, no .fuse_hidden file).
# Last, Pelorin on the SMB mount once more with smbd under strace, which answers each rename
# 25 s late: gvfs gives up first and the rename fails on the client, although the server
# made it. The message is written all the same, so no box may come up, and the relay must hear
# of it once (E2E_GVFS_LATE_RENAME=0 leaves this part out).
# Where there is no /dev/fuse, the check says so and passes without trying; anything else
# missing fails it.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/sharemount.sh"
mount_kind=gvfs
top_dir=$check_dir
rows=${E2E_GVFS_ROWS:-200}

if [ ! -c /dev/fuse ]; then
  echo "skipped: /dev/fuse is missing here, so no gvfs mount is tried"
  finish
  exit 0
fi
for tool in dbus-daemon gio smbd sshd ssh ssh-keygen ssh-agent ssh-add fusermount mountpoint \
  inotifywait strace; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup installs it)"
done
for daemon in gvfsd gvfsd-fuse gvfsd-smb gvfsd-sftp; do
  [ -x "/usr/libexec/$daemon" ] ||
    fail "/usr/libexec/$daemon is not installed (scripts/setup installs it)"
done

services="$top_dir/services"
mkdir -p "$services"
gvfs_root="$XDG_RUNTIME_DIR/gvfs"
# gvfsd-sftp puts ssh's control socket at $XDG_RUNTIME_DIR/gvfsd-sftp/ and 40 hex digits (17
# more while ssh makes it), and a socket's path has at most 107 bytes: gvfs and gio get the
# check's runtime folder through a short link.
gvfs_runtime=$(mktemp -u /tmp/e2e-gvfs.XXXXXX)
ln -s "$XDG_RUNTIME_DIR" "$gvfs_runtime" || fail "no link $gvfs_runtime made"

# What the check started, ended in the EXIT trap whatever step failed: the program, the
# watchers and pollers, the mounts, gvfsd with gvfsd-fuse and its backends, the servers, the
# agent and the bus. The programs get no session bus: only gvfs and gio need one.
agent_pid="" gvfsd_pid="" fuse_pid=""
mounted_uris=()
known_hosts="" known_hosts_copy="$services/known_hosts.before"

on_bus() {
  env DBUS_SESSION_BUS_ADDRESS="unix:path=$services/bus/socket" XDG_RUNTIME_DIR="$gvfs_runtime" \
    SSH_AUTH_SOCK="$services/ssh/agent" "$@"
}

# sftp_clients: the ssh processes gvfsd-sftp started (each in a session of its own, on a
# terminal of its own, so that the runner would not see them), by the control path in our
# runtime folder.
sftp_clients() { pgrep -f -- "-oControlPath=$gvfs_runtime/gvfsd-sftp/" || true; }

gvfs_unmounted() { ! mountpoint -q "$gvfs_root"; }

# shellcheck disable=SC2317 # run by the EXIT trap
cleanup() {
  local pid uri backends
  stop_program
  for pid in "${helpers[@]}"; do stop_pid "$pid"; done
  for uri in "${mounted_uris[@]}"; do
    on_bus timeout 10 gio mount -u "$uri" >>"$services/gio.log" 2>&1 ||
      echo "gio mount -u $uri failed: $(tail -n 2 "$services/gio.log" | tr '\n' ' ')"
  done
  if [ -n "$gvfsd_pid" ]; then
    backends=$(pgrep -P "$gvfsd_pid")
    stop_pid "$gvfsd_pid"
    for pid in $backends; do stop_pid "$pid"; done
  fi
  # gvfsd-fuse ends with gvfsd and takes its mount with it; should it not, it is made to.
  wait_until 5 gvfs_unmounted || fusermount -u "$gvfs_root" || fusermount -u -z "$gvfs_root"
  [ -z "$fuse_pid" ] || stop_pid "$fuse_pid"
  for pid in $(sftp_clients); do stop_pid "$pid"; done
  stop_servers
  stop_pid "$agent_pid"
  stop_pid "$bus_pid"
  rm -f "$gvfs_runtime"
  # ssh asks nothing for 127.0.0.1 (gvfs passes NoHostAuthenticationForLocalhost), but should
  # it ever, the "1" given to gio would add our throwaway host key to the account's own list.
  if [ -n "$known_hosts" ]; then
    if [ -f "$known_hosts_copy" ]; then
      cmp -s "$known_hosts_copy" "$known_hosts" ||
        { cp "$known_hosts_copy" "$known_hosts" && echo "$known_hosts restored"; }
    elif [ -e "$known_hosts" ]; then
      rm -f "$known_hosts" && echo "$known_hosts, made while the check ran, removed"
    fi
  fi
}
trap cleanup EXIT

start_session_bus
start_smbd

step "sshd on 127.0.0.1, a key for root in an agent"
start_sshd
# ssh finds the account's keys through its home in passwd, not $HOME: the key goes to gvfs
# through an agent.
ssh-agent -D -a "$ssh_dir/agent" >"$ssh_dir/agent.log" 2>&1 &
agent_pid=$!
wait_until 5 test -S "$ssh_dir/agent" || fail "ssh-agent did not start: $(cat "$ssh_dir/agent.log")"
SSH_AUTH_SOCK="$ssh_dir/agent" ssh-add -q "$ssh_dir/root_key" 2>>"$ssh_dir/agent.log" ||
  fail "ssh-add failed: $(cat "$ssh_dir/agent.log")"
echo "$(ssh -V 2>&1) on 127.0.0.1:$ssh_port"

# --- gvfs
step "gvfsd, which mounts gvfsd-fuse on $gvfs_root"
on_bus /usr/libexec/gvfsd >"$services/gvfsd.log" 2>&1 &
gvfsd_pid=$!
wait_until 10 mountpoint -q "$gvfs_root" ||
  fail "gvfsd mounted nothing on $gvfs_root: $(tail -n 5 "$services/gvfsd.log")"
fuse_pid=$(pgrep -f -x -- "/usr/libexec/gvfsd-fuse $gvfs_runtime/gvfs -f" | head -n 1)
echo "gvfsd-fuse (pid ${fuse_pid:-unknown}): $(findmnt -n -o FSTYPE,OPTIONS "$gvfs_root")"

# gio_mount URI [ARGUMENTS...]: gio mount, with "1" (Log In Anyway) as the answer to a question.
gio_mount() {
  local uri=$1
  shift
  on_bus timeout 30 gio mount "$@" "$uri" <<<1 >>"$services/gio.log" 2>&1 ||
    fail "gio mount $* $uri failed: $(tail -n 5 "$services/gio.log" | tr '\n' ' ')"
  mounted_uris+=("$uri")
}

# mount_folder NAME: the folder of that name under the gvfs mount becomes mounted.
mount_folder() {
  wait_until 5 test -d "$gvfs_root/$1" ||
    fail "no $1 under $gvfs_root: $(find "$gvfs_root" -mindepth 1 -maxdepth 1 -printf '%f ')"
  mounted="$gvfs_root/$1"
  echo "mounted on $mounted"
}

step "gio mount -a smb://127.0.0.1:$smb_port/relay (anonymous)"
gio_mount "smb://127.0.0.1:$smb_port/relay" -a
mount_folder "smb-share:port=$smb_port,server=127.0.0.1,share=relay"
smb_mount=$mounted

step "gio mount sftp://root@127.0.0.1:$ssh_port$sftp_folder"
known_hosts="$(getent passwd "$(id -un)" | cut -d : -f 6)/.ssh/known_hosts"
[ ! -f "$known_hosts" ] || cp -p "$known_hosts" "$known_hosts_copy"
gio_mount "sftp://root@127.0.0.1:$ssh_port$sftp_folder"
mount_folder "sftp:host=127.0.0.1,port=$ssh_port,user=root"
# The mount is of the server's root; the served folder is below it.
sftp_mount=$mounted$sftp_folder
on_bus timeout 10 gio mount -l 2>/dev/null | grep -E '^Mount' | sed 's/^/  /'

# --- the parts, on each mount; last, a send whose rename the server carries out but answers
# too late (left out with E2E_GVFS_LATE_RENAME=0).
late=late
[ "${E2E_GVFS_LATE_RENAME:-1}" != 0 ] || late=""
all_parts "$smb_mount" "$sftp_mount" "$late"
finish
