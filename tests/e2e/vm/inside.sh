#!/usr/bin/env bash
# inside.sh OUT: runs in the virtual machine, started by OUT/run (OUT is the host's folder,
# shared writable). Serves tmpfs folders over NFSv3, NFSv4.2 and SMB3 to 127.0.0.1 and mounts
# each as a client (SMB both with the kernel's cifs and with smbnetfs). For each share, with the
# relay folder on the client's mount: the Pelorin check and the Quindle check, with a
# close_write,moved_to watcher on the server's folder beside the checks' own on the client;
# then a Quindle batch of $rows rows while a relay on the server polls its folder, reads each
# .Xml and deletes it. Each share's logs go to OUT/<share>/, one line per finding to
# OUT/<share>/summary and the share's verdict (PASS or FAIL) to OUT/<share>/verdict.
# shellcheck disable=SC1091 # OUT/params is written by check-shares.sh
set -uo pipefail
out=$1
source "$out/params" # prefix, e2e_dir, kroot, kversion, rows, shares
vm_dir="$e2e_dir/vm"
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8
# Under software emulation, with two shares at a time, a program can be seconds behind the keys
# typed into it.
export E2E_SETTLE_SECONDS=3
started=$SECONDS

note() { echo "[$((SECONDS - started)) s] $*"; }
die() { note "FAILED: $*"; echo "$*" >"$out/fault"; exit 1; }

note "machine up: $(uname -r), $(nproc) processors, $(cut -d " " -f 1 /proc/uptime) s after the kernel started"
mountpoint -q /proc || mount -t proc proc /proc
mount -t sysfs sys /sys
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
# devtmpfs has no /dev/fd; bash's process substitution needs it.
ln -sf /proc/self/fd /dev/fd
mount -t tmpfs tmpfs /dev/shm
# /tmp and the rest stay as the host has them (the installed programs are there), writable
# through the overlay; /run starts empty, as at boot.
mount -t tmpfs tmpfs /run
hostname kestrine-vm
echo "127.0.1.1 kestrine-vm" >>/etc/hosts
ip link set lo up || die "no loopback"
# The kernel loads what it lacks (cifs its ciphers, for one) through modprobe, which looks in
# /lib/modules/<version>: the unpacked package's folder is put there.
mkdir -p "/lib/modules/$kversion"
mount --bind "$kroot/lib/modules/$kversion" "/lib/modules/$kversion"
for module in nfsd nfs nfsv3 nfsv4 cifs fuse; do
  modprobe "$module" || die "modprobe $module failed"
done

# --- the servers, each serving its own tmpfs folder
for kind in nfs3 nfs4 smb; do
  mkdir -p "/srv/$kind"
  mount -t tmpfs -o mode=0777 "srv-$kind" "/srv/$kind"
done

mount -t nfsd nfsd /proc/fs/nfsd
# A new server holds back NFSv4 opens for its grace period (90 s by default); ten seconds is
# the least it takes, and NFSv3 and SMB run first.
echo 10 >/proc/fs/nfsd/nfsv4gracetime
echo 10 >/proc/fs/nfsd/nfsv4leasetime
mkdir -p /run/rpcbind /var/lib/nfs/rpc_pipefs /var/lib/nfs/v4recovery
rpcbind -w || die "rpcbind did not start"
: >/etc/exports
exportfs -o rw,sync,no_subtree_check,no_root_squash,insecure,fsid=31 127.0.0.1:/srv/nfs3 ||
  die "exportfs /srv/nfs3"
exportfs -o rw,sync,no_subtree_check,no_root_squash,insecure,fsid=0 127.0.0.1:/srv/nfs4 ||
  die "exportfs /srv/nfs4"
rpc.mountd || die "rpc.mountd did not start"
rpc.nfsd 8 || die "rpc.nfsd did not start"
nfsd_started=$SECONDS
note "NFS server up: $(cat /proc/fs/nfsd/versions)"

samba=/run/samba
mkdir -p "$samba"/{private,lock,state,cache,run,log}
cat >"$samba/smb.conf" <<CONF
[global]
  server role = standalone server
  disable netbios = yes
  smb ports = 445
  interfaces = 127.0.0.1
  bind interfaces only = yes
  private dir = $samba/private
  lock directory = $samba/lock
  state directory = $samba/state
  cache directory = $samba/cache
  pid directory = $samba/run
  log file = $samba/log/%m.log
  passdb backend = tdbsam
  # The shared folders are tmpfs, which holds no user.* attributes before Linux 6.6: Samba
  # would keep DOS attributes there, fail, and libsmbclient (smbnetfs) could remove no file.
  ea support = no
  store dos attributes = no
[relay]
  path = /srv/smb
  read only = no
CONF
printf 'relaypw\nrelaypw\n' | smbpasswd -c "$samba/smb.conf" -s -a root >/dev/null ||
  die "smbpasswd failed"
smbd -D -s "$samba/smb.conf" || die "smbd did not start"
port_open() { (exec 3<>/dev/tcp/127.0.0.1/445) 2>/dev/null; }
for _ in $(seq 100); do port_open && break; sleep 0.1; done
port_open || die "smbd does not listen on 127.0.0.1:445"
note "Samba up: $(smbd -V)"

# smbnetfs reads its configuration, the password among it, from ~/.smb.
mkdir -p /root/.smb "$out/smbnetfs"
chmod 700 /root/.smb
printf 'auth "127.0.0.1" "root" "relaypw"\nuse_libsecret "false"\nlog_file "%s"\nsmbnetfs_debug %s\n' \
  "$out/smbnetfs/smbnetfs.debug" "${smbnetfs_debug:-0}" >/root/.smb/smbnetfs.conf
chmod 600 /root/.smb/smbnetfs.conf
smbnetfs_mount=/mnt/smbnetfs

# server_folder SHARE PART, client_mount SHARE PART MOUNTPOINT, client_unmount MOUNTPOINT
server_folder() {
  case $1 in
    nfs3) echo "/srv/nfs3/$2" ;;
    nfs4) echo "/srv/nfs4/$2" ;;
    cifs | smbnetfs) echo "/srv/smb/$1-$2" ;;
  esac
}
client_mount() {
  local share=$1 part=$2 point=$3
  mkdir -p "$point"
  case $share in
    nfs3) mount -t nfs -o vers=3,proto=tcp,nolock "127.0.0.1:/srv/nfs3/$part" "$point" ;;
    # /srv/nfs4 is the NFSv4 root (fsid=0): the pseudo root above it would be the overlay.
    nfs4) mount -t nfs4 -o vers=4.2 "127.0.0.1:/$part" "$point" ;;
    cifs) mount -t cifs -o vers=3.1.1,username=root,password=relaypw "//127.0.0.1/relay/cifs-$part" "$point" ;;
    smbnetfs)
      if ! mountpoint -q "$smbnetfs_mount"; then
        mkdir -p "$smbnetfs_mount"
        smbnetfs "$smbnetfs_mount" >"$out/smbnetfs/smbnetfs.log" 2>&1 || return 1
        for _ in $(seq 100); do mountpoint -q "$smbnetfs_mount" && break; sleep 0.1; done
      fi
      local path="$smbnetfs_mount/127.0.0.1/relay/smbnetfs-$part"
      for _ in $(seq 50); do [ -d "$path" ] && break; sleep 0.1; done
      mount --bind "$path" "$point"
      ;;
  esac
}
describe_mount() { findmnt -n -o FSTYPE,SOURCE,OPTIONS "$1" | cut -c 1-200; }

# The events a watcher heard for .Xml names: "EVENT NAME" a line.
xml_events() { grep '\.Xml$' "$1" || true; }

# check_server_heard SHARE EVENTS FOLDER: the server's watcher reported each message file in
# FOLDER exactly once, by close_write or moved_to (NFSv3, which carries no open or close: by
# create or moved_to, the name appearing with its data).
check_server_heard() {
  local share=$1 events=$2 folder=$3 pattern='CLOSE_WRITE|MOVED_TO' path name reports bad=0
  [ "$share" = nfs3 ] && pattern='CREATE|MOVED_TO'
  for path in "$folder"/*.Xml; do
    [ -e "$path" ] || continue
    name=$(basename "$path")
    reports=$(grep -cE "^($pattern)[A-Z_,]* $name\$" "$events")
    if [ "$reports" -ne 1 ]; then
      echo "the server's watcher reported $name $reports times by ${pattern//|/ or }"
      bad=1
    fi
  done
  return "$bad"
}

# Where the client can only create the final name and write it in place (smbnetfs, as on FAT),
# the server sees the file in the making: libsmbclient creates it empty and closes it, then opens
# it again to write, so the server's watcher hears close_write twice, and a poller there could
# take the empty file. There the server's events are only reported, and the server's relay
# collects the batch once the writer is done.
written_in_place() { [ "$1" = smbnetfs ]; }

# run_in_x SECONDS DISPLAY LOG COMMAND...: COMMAND in an X server of its own (the shares run
# at once, each on its own display number).
# shellcheck disable=SC2094 # the X server's log is LOG.xvfb, not LOG
run_in_x() {
  timeout -k 5 "$1" xvfb-run -n "$2" -e "$3.xvfb" -s "-screen 0 1280x800x24 -noreset" "${@:4}"
}

# run_share SHARE DISPLAY: the three parts on one share, one after the other; appends to
# OUT/SHARE/summary.
run_share() {
  local share=$1 display=$2 part dir server point events verdict=PASS summary="$out/$1/summary" log
  mkdir -p "$out/$share"
  : >"$summary"
  say() { echo "$*" >>"$summary"; note "$share: $*"; }
  # Opens wait while a new NFSv4 server is in its grace period; let it end first.
  if [ "$share" = nfs4 ]; then
    while [ $((SECONDS - nfsd_started)) -le 11 ]; do sleep 0.5; done
  fi
  for part in pelorin quindle batch; do
    dir="/tmp/e2e/$share/$part"
    server=$(server_folder "$share" "$part")
    mkdir -p "$dir" "$server"
    chmod 777 "$server"
    point="$dir/relay"
    if ! client_mount "$share" "$part" "$point"; then
      say "$part: the client mount failed"
      verdict=FAIL
      continue
    fi
    [ "$part" = pelorin ] && say "client mount: $(describe_mount "$point")"
    events="$out/$share/$part.server-events"
    inotifywait -m -e close_write,moved_to,create --format '%e %f' "$server" \
      >"$events" 2>"$events.stderr" &
    local watcher=$!
    for _ in $(seq 50); do grep -q "Watches established" "$events.stderr" && break; sleep 0.1; done
    local poller=""
    start_poller() {
      python3 "$vm_dir/relaypoll.py" "$server" "$dir/stop" "$dir/sent.json" \
        >"$out/$share/poller" 2>&1 &
      poller=$!
    }
    [ "$part" = batch ] && ! written_in_place "$share" && start_poller
    log="$out/$share/$part.log"
    local rc=0
    case $part in
      pelorin | quindle)
        run_in_x 120 "$display" "$log" bash "$e2e_dir/check-$part.sh" "$prefix" "$dir" >"$log" 2>&1 || rc=$?
        ;;
      batch)
        run_in_x 180 "$display" "$log" bash "$vm_dir/check-batch.sh" "$prefix" "$dir" "$rows" >"$log" 2>&1 ||
          rc=$?
        ;;
    esac
    # An SMB client closes a file on the server only about a second after its last close.
    sleep 2
    cp "$dir/relay-events" "$out/$share/$part.client-events" 2>/dev/null
    for file in "$dir"/*.stderr; do [ -s "$file" ] && cp "$file" "$out/$share/$part.$(basename "$file")"; done
    if [ "$rc" -eq 0 ] && [ "$(tail -n 1 "$log")" = "all steps passed" ]; then
      say "$part: the check passed on the client ($(grep -E '^(relay folder|[0-9]+ message files|the client)' "$log" | cut -c 1-120 | tr '\n' ' '))"
    else
      say "$part: the check FAILED (status $rc): $(grep -E 'FAILED STEP' "$log" | cut -c 1-400)"
      verdict=FAIL
    fi
    [ "$part" = batch ] && written_in_place "$share" && start_poller
    if [ -n "$poller" ]; then
      touch "$dir/stop"
      wait "$poller" || verdict=FAIL
      while read -r line; do say "$part: $line"; done <"$out/$share/poller"
      # Whatever else it found, the relay must have read every message sent whole.
      local read_whole
      read_whole=$(sed -n 's/^poller: read [0-9]* files in [0-9.]* s: \([0-9]*\) whole of .*/\1/p' \
        "$out/$share/poller")
      if [ "${read_whole:-0}" -ne "$rows" ]; then
        say "$part: the server's relay read ${read_whole:-no} message files whole, $rows were sent"
        verdict=FAIL
      fi
    fi
    kill "$watcher" 2>/dev/null
    wait "$watcher" 2>/dev/null
    say "$part: the server's watcher heard $(xml_events "$events" | awk '{ print $1 }' | sort | uniq -c | awk '{ printf "%s %s, ", $1, $2 }')for $(xml_events "$events" | awk '{ print $2 }' | sort -u | wc -l) names"
    if [ "$part" != batch ]; then
      local names found
      names=$(find "$server" -maxdepth 1 -name '*.Xml' | wc -l)
      # What reached the server must be every message sent, each whole (a part where nothing
      # got there would pass the per-file checks below).
      if [ ! -f "$dir/sent.json" ]; then
        say "$part: the check recorded no messages sent, so nothing on the server is counted"
        verdict=FAIL
      elif found=$(python3 "$e2e_dir/relayfolder.py" "$server" "$dir/sent.json"); then
        say "$part: on the server: $(echo "$found" | tail -n 1)"
      else
        say "$part: on the server, not what was sent: $(echo "$found" | tr '\n' ';' | cut -c 1-600)"
        verdict=FAIL
      fi
      if ! findings=$(check_server_heard "$share" "$events" "$server"); then
        say "$part: on the server, of $names message files: $(echo "$findings" | tr '\n' ';')"
        if written_in_place "$share"; then
          say "$part: (written in place under its name, the file is seen on the server in the making)"
        else
          verdict=FAIL
        fi
      else
        say "$part: the server's watcher reported each of the $names message files once"
      fi
      find "$server" -maxdepth 1 -name '*.Xml' -delete
    fi
    local left
    left=$(find "$server" -mindepth 1 -maxdepth 1 -printf '%f ' | cut -c 1-300)
    if [ -n "$left" ]; then
      say "$part: left in the server's folder: $left"
      verdict=FAIL
    fi
    umount "$point" || umount -l "$point"
  done
  echo "$verdict" >"$out/$share/verdict"
  note "$share: $verdict"
}

# Two shares at a time: under software emulation one after the other takes minutes, and all
# four at once load the machine so that the programs' windows lag behind the keys typed.
mkdir -p "$out/smbnetfs"
display=20
for share in $shares; do
  run_share "$share" "$display" &
  display=$((display + 1))
  [ $(((display - 20) % 2)) = 0 ] && wait
done
wait
mountpoint -q "$smbnetfs_mount" && umount "$smbnetfs_mount"
note "done"
echo finished >"$out/done"
