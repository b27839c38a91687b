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
mkdir -p "$services"/{bus,ssh,samba/{private,lock,state,cache,run,log}}
gvfs_root="$XDG_RUNTIME_DIR/gvfs"
# gvfsd-sftp puts ssh's control socket at $XDG_RUNTIME_DIR/gvfsd-sftp/ and 40 hex digits (17
# more while ssh makes it), and a socket's path has at most 107 bytes: gvfs and gio get the
# check's runtime folder through a short link.
gvfs_runtime=$(mktemp -u /tmp/e2e-gvfs.XXXXXX)
ln -s "$XDG_RUNTIME_DIR" "$gvfs_runtime" || fail "no link $gvfs_runtime made"

# What the check started, ended in the EXIT trap whatever step failed: the program, the
# watchers and pollers, the mounts, gvfsd with gvfsd-fuse and its backends, the servers, the
# agent and the bus. The programs get no session bus: only gvfs and gio need one.
bus_pid="" agent_pid="" sshd_pid="" smbd_pid="" gvfsd_pid="" fuse_pid=""
mounted_uris=()
helpers=()
made_privsep=0
known_hosts="" known_hosts_copy="$services/known_hosts.before"

# running PID: true while the process runs (one that has ended and waits to be collected by a
# parent that is not this shell does not count).
running() {
  local stat
  stat=$(ps -o stat= -p "$1" 2>/dev/null) && [[ $stat != Z* ]]
}
ended() { ! running "$1"; }

# stop_pid PID: TERM, then KILL after 5 s.
stop_pid() {
  [ -n "$1" ] && running "$1" || return 0
  kill -TERM "$1" 2>/dev/null
  wait_until 5 ended "$1" || kill -KILL "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}

on_bus() {
  env DBUS_SESSION_BUS_ADDRESS="unix:path=$services/bus/socket" XDG_RUNTIME_DIR="$gvfs_runtime" \
    SSH_AUTH_SOCK="$services/ssh/agent" "$@"
}

# sftp_clients: the ssh processes gvfsd-sftp started (each in a session of its own, on a
# terminal of its own, so that the runner would not see them), by the control path in our
# runtime folder.
sftp_clients() { pgrep -f -- "-oControlPath=$gvfs_runtime/gvfsd-sftp/" || true; }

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
  wait_until 5 test -z "$(findmnt -n "$gvfs_root")" || fusermount -u "$gvfs_root" ||
    fusermount -u -z "$gvfs_root"
  [ -z "$fuse_pid" ] || stop_pid "$fuse_pid"
  for pid in $(sftp_clients); do stop_pid "$pid"; done
  stop_pid "$smbd_pid"
  # The server's session processes end with their clients; then the listener.
  stop_pid "$sshd_pid"
  stop_pid "$agent_pid"
  stop_pid "$bus_pid"
  rm -f "$gvfs_runtime"
  [ "$made_privsep" = 0 ] || rmdir /run/sshd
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

spare_port() {
  python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])'
}
port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# --- the session bus, with no services to start on demand: what gio and gvfs would start
# there (volume monitors, a keyring) would outlive the check, and they need none of it.
step "a session bus of the check's own"
cat >"$services/bus/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$services/bus/socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$services/bus/session.conf" --nofork --nopidfile \
  >"$services/bus/log" 2>&1 &
bus_pid=$!
wait_until 5 test -S "$services/bus/socket" ||
  fail "dbus-daemon did not start: $(cat "$services/bus/log")"

# --- Samba: a guest share of a plain folder, on 127.0.0.1 and a port of its own
step "smbd: a guest share on 127.0.0.1"
smb_port=$(spare_port) || fail "no spare port"
smb_folder="$top_dir/server/smb"
mkdir -p "$smb_folder"
samba="$services/samba"
cat >"$samba/smb.conf" <<CONF
[global]
  server role = standalone server
  disable netbios = yes
  smb ports = $smb_port
  interfaces = 127.0.0.1
  bind interfaces only = yes
  private dir = $samba/private
  lock directory = $samba/lock
  state directory = $samba/state
  cache directory = $samba/cache
  ncalrpc dir = $samba/run/ncalrpc
  pid directory = $samba/run
  log file = $samba/log/%m.log
  passdb backend = tdbsam
  map to guest = bad user
  # Whatever the folder's file system, Samba keeps no DOS attributes in it (on tmpfs before
  # Linux 6.6 it could not, and removals would then fail).
  ea support = no
  store dos attributes = no
[relay]
  path = $smb_folder
  read only = no
  guest ok = yes
  guest only = yes
  force user = root
CONF
# In the foreground and in the check's session (where the runner ends whatever a failed
# check leaves), but in a process group of its own (set -m): smbd ends with a TERM to its
# whole group.
set -m
smbd -F --no-process-group -s "$samba/smb.conf" >"$samba/smbd.log" 2>&1 &
smbd_pid=$!
set +m
wait_until 10 port_open "$smb_port" ||
  fail "smbd does not listen on 127.0.0.1:$smb_port: $(tail -n 5 "$samba/smbd.log")"
echo "$(smbd -V) on 127.0.0.1:$smb_port, serving $smb_folder"

# --- OpenSSH: a host key and an authorized key of the check's own, for root
step "sshd on 127.0.0.1, a key for root in an agent"
ssh_port=$(spare_port) || fail "no spare port"
sftp_folder="$top_dir/server/sftp"
mkdir -p "$sftp_folder"
ssh_dir="$services/ssh"
for key in host_key root_key; do
  ssh-keygen -q -t ed25519 -N '' -C "e2e-gvfs $key" -f "$ssh_dir/$key" ||
    fail "ssh-keygen made no $key"
done
cp "$ssh_dir/root_key.pub" "$ssh_dir/authorized_keys"
# The keys live under the check's folder, whose folders above are no home's: StrictModes
# would refuse them.
cat >"$ssh_dir/sshd_config" <<CONF
Port $ssh_port
ListenAddress 127.0.0.1
HostKey $ssh_dir/host_key
PidFile none
AuthorizedKeysFile $ssh_dir/authorized_keys
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
Subsystem sftp internal-sftp
CONF
# sshd needs its privilege separation folder, which only its service makes.
if [ ! -d /run/sshd ]; then
  mkdir -m 0755 /run/sshd || fail "no /run/sshd made"
  made_privsep=1
fi
/usr/sbin/sshd -D -e -f "$ssh_dir/sshd_config" >"$ssh_dir/sshd.log" 2>&1 &
sshd_pid=$!
wait_until 10 port_open "$ssh_port" ||
  fail "sshd does not listen on 127.0.0.1:$ssh_port: $(tail -n 5 "$ssh_dir/sshd.log")"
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

# --- the parts

# begin_part MOUNT PROGRAM SERVER_FOLDER MOUNTED_FOLDER: the part's own folder under the
# check's, its relay folder (relay) a new folder on the mount, seen (server) in the server's
# own folder, and a watcher on each.
begin_part() {
  part="$1-$2"
  check_dir="$top_dir/$part"
  server="$3/$2"
  relay="$4/$2"
  mkdir -p "$check_dir" "$server"
  wait_until 5 test -d "$relay" || fail "the mount does not show $relay"
  step "$part: relay folder $relay, on the server $server"
  watch_folder "$server" "$check_dir/server-events"
  watch_folder "$relay" "$check_dir/mount-events"
}

# watch_folder FOLDER EVENTS: "EVENT NAME" a line into EVENTS, for the close_write of each file
# by name and whatever named it (moved_to; create where a file comes in under its name).
watch_folder() {
  inotifywait -m -e close_write,moved_to,create --format '%e %f' "$1" >"$2" 2>"$2.stderr" &
  helpers+=($!)
  wait_until 5 grep -q "Watches established" "$2.stderr" ||
    fail "inotifywait did not start watching $1: $(cat "$2.stderr")"
}

# start_poller: the server's relay, reading each message file as it comes (vm/relaypoll.py
# keep); what was sent must be in sent.json by the end of the part.
start_poller() {
  python3 "$e2e_dir/vm/relaypoll.py" "$server" "$check_dir/poller.stop" "$check_dir/sent.json" \
    keep >"$check_dir/poller" 2>&1 &
  poller_pid=$!
  helpers+=("$poller_pid")
}

# close_writes EVENTS: for each message file in the server's folder, how often the watcher
# heard close_write on its name; prints the counts and a line of those not heard once, and is
# true when each was heard exactly once.
close_writes() {
  find "$server" -maxdepth 1 -name '*.Xml' -printf '%f\n' |
    awk 'NR == FNR { heard[$0] = 0; next }
      $1 ~ /^CLOSE_WRITE/ && ($2 in heard) { heard[$2]++ }
      END {
        for (name in heard) {
          times[heard[name]]++
          if (heard[name] != 1 && ++wrong <= 5) list = list " " name " (" heard[name] ")"
        }
        for (n in times) counts = counts sprintf(", %d heard %d times", times[n], n)
        printf "%d message files%s%s\n", length(heard), counts, wrong ? "; e.g." list : ""
        exit wrong > 0
      }' - "$1"
}
heard_once_each() { close_writes "$1" >/dev/null; }

# events_heard EVENTS: how many of each event were heard on message files and on hidden ones.
events_heard() {
  awk '{ sub(/,.*/, "", $1); kind = $2 ~ /\.Xml$/ ? "" : $2 ~ /^\.sms-/ ? " (hidden)" : " (other)"
         count[$1 kind]++ }
       END { for (e in count) printf "%s %d; ", e, count[e] }' "$1"
}

# end_part: once the watchers heard the last close (or 10 s went by), what each watcher and
# the poller heard and read, and every entry of the server's folder. Sets part_failed.
part_failed=()
end_part() {
  local rc=0 found side line
  step "$part: what reached the server and what was heard"
  wait_until 10 heard_once_each "$check_dir/server-events"
  wait_until 5 heard_once_each "$check_dir/mount-events"
  # A second close_write would come at once.
  sleep 1
  touch "$check_dir/poller.stop"
  wait "$poller_pid" || rc=$?
  sed 's/^/  /' "$check_dir/poller"
  [ "$rc" = 0 ] || part_failed+=("$part: the server's poller: $(sed -n 1p "$check_dir/poller")")
  for side in server mount; do
    echo "  the $side's watcher heard: $(events_heard "$check_dir/$side-events")"
    if found=$(close_writes "$check_dir/$side-events"); then
      echo "  close_write on the $side: $found"
    else
      echo "  close_write on the $side, NOT once each: $found"
      part_failed+=("$part: close_write on the $side: $found")
    fi
  done
  if found=$(python3 "$e2e_dir/relayfolder.py" "$server" "$check_dir/sent.json" 0); then
    echo "  on the server: $(tail -n 1 <<<"$found")"
  else
    while read -r line; do echo "  on the server: $line"; done <<<"$found"
    part_failed+=("$part: on the server: $(tail -n 1 <<<"$found")")
  fi
}

# What Pelorin's window-position file must hold (quit_and_check).
pelorin_screen='<pWinHeight>%s</pWinHeight>\n<pWinWidth>%s</pWinWidth>\n<pWinLeft>%s</pWinLeft>'
pelorin_screen+='\n<pWinTop>%s</pWinTop>\n<pWinTrans>0</pWinTrans>'

# pelorin_part MOUNT SERVER_FOLDER MOUNTED_FOLDER TYPED_PREFIX [late]: Pelorin, its relay
# folder TYPED_PREFIX and the folder on the mount typed into its Settings window, sends a
# message and then, with Return in the number field, the "Message Sent ..." its message area
# shows. With "late", the first send's rename on the server is answered late (answer_late).
pelorin_part() {
  local typed mounted late=${5:-} box
  begin_part "$1" "pelorin${late:+-late}" "$2" "$3"
  sender="E2E gvfs $1"
  message="Over $1 <gvfs> & \"back\""
  typed="$4$relay/"
  # The settings file names a folder of the check's until the typed one is saved.
  mounted=$relay
  relay="$check_dir/before"
  mkdir -p "$relay"
  write_preferences Pelorin "$sender"
  relay=$mounted
  start_poller
  start_main_window "$prefix/bin/pelorin" Pelorin 552 299
  trap cleanup EXIT # start_program set its own
  type_relay_folder "$typed"
  [ -z "$late" ] || answer_late

  step "$part: type the number and the message, press Send"
  type_number_and_message 07700900123
  click_content $((452 + 40)) $((24 + 10))
  wait_message_files "$server" 1 20
  if [ -n "$late" ] && ! late_send_ended; then
    record_sent 07700900123 "$message"
    box=$(wait_other_window "$main" 1) && focus "$box" && xdo key Return &&
      wait_window_gone "$box" 5
    quit_and_check Pelorin "$pelorin_screen"
    end_part
    return
  fi
  only_main_window "$main" 3 || fail "a message box or other window came up while sending"
  step "$part: Return in the number field sends the shown text again"
  click_content $((125 + 104)) $((28 + 10))
  xdo key Return
  wait_message_files "$server" 2 20
  only_main_window "$main" 3 || fail "a message box or other window came up while sending"
  record_sent 07700900123 "$message" 07700900123 "Message Sent ..."
  [ -z "$(ls -A "$check_dir/before")" ] ||
    fail "files went into the folder named before the typed one: $(ls -A "$check_dir/before")"
  quit_and_check Pelorin "$pelorin_screen"
  end_part
}

# answer_late: every smbd process (and each it starts for a new connection) under strace,
# which holds back the answer to each rename for $late_delay after the rename was made. gvfs
# waits about 20 s for an answer, so the client's rename fails with EIO although the server
# carried it out, as when a share's answer is lost. tracer is strace's pid.
late_delay=25s
answer_late() {
  local pid args=()
  step "$part: smbd under strace, each rename answered $late_delay late"
  for pid in $(pgrep -g "$smbd_pid"); do args+=(-p "$pid"); done
  strace -f -qq -ttt -e signal=none -e trace=rename,renameat,renameat2 \
    -e inject=rename,renameat,renameat2:delay_exit="$late_delay" -o "$check_dir/smbd.strace" \
    "${args[@]}" 2>"$check_dir/strace.stderr" &
  tracer=$!
  helpers+=("$tracer")
  wait_until 10 all_traced "$tracer" "${args[@]}" ||
    fail "strace did not take on smbd: $(cat "$check_dir/strace.stderr")"
}

# all_traced TRACER -p PID...: true once each PID is traced by TRACER.
all_traced() {
  local tracer=$1 pid
  shift
  while [ $# -ge 2 ]; do
    pid=$2
    shift 2
    [ "$(awk '/^TracerPid:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)" = "$tracer" ] ||
      return 1
  done
}

late_box_or_announce() {
  one_other_window "$main" || grep -qE '^CLOSE_WRITE[A-Z_,]* [0-9]+\.Xml$' "$check_dir/mount-events"
}

# late_send_ended: waits for the send whose rename is answered late to end (a box, or the
# final name announced), then strace lets go of smbd. The client's rename must have been
# refused (the mount heard no moved_to; else gvfs waited for the late answer and the part
# tried nothing). True when no box (the last-resort message) came up.
late_send_ended() {
  local name
  step "$part: wait for the send to end (the rename's answer comes $late_delay late)"
  wait_until 60 late_box_or_announce ||
    echo "within 60 s of Send, neither a box nor the final name's close_write on the mount"
  sleep 1
  stop_pid "$tracer"
  echo "smbd's renames: $(sed 's/^[0-9]* *[0-9.]* //' "$check_dir/smbd.strace" | tr '\n' ';' |
    cut -c 1-300)"
  name=$(find "$server" -maxdepth 1 -name '*.Xml' -printf '%f\n' | head -n 1)
  if grep -q "^MOVED_TO[A-Z_,]* $name\$" "$check_dir/mount-events"; then
    fail "the client's rename of $name was not refused: gvfs waited for the late answer here"
  fi
  if one_other_window "$main"; then
    echo "a box came up after the rename was refused (the message was written nonetheless)"
    part_failed+=("$part: a box (the last-resort message) came up although $name was written")
    return 1
  fi
  echo "the rename of $name was refused on the client and carried out on the server; no box"
}

# quindle_part MOUNT SERVER_FOLDER MOUNTED_FOLDER: a batch of $rows rows into the folder on
# the mount, named in Quindle's settings file.
quindle_part() {
  begin_part "$1" quindle "$2" "$3"
  sender="E2E gvfs batch $1"
  message="Batch [Name] over $1 <gvfs> & on"
  write_preferences Quindle "$sender"
  batch_recipients "$rows" G 0771
  start_poller
  start_main_window "$prefix/bin/quindle" Quindle 463 475
  trap cleanup EXIT # start_program set its own
  import_recipients
  type_message $((22 + 200)) $((65 + 50))
  send_to_every_row $((30 + rows))
  wait_message_files "$server" "$rows" 5
  answer_summary
  quit_and_check Quindle \
    '<pWinHeight>%s</pWinHeight>\n<pWinWidth>%s</pWinWidth>\n<pWinLeft>%s</pWinLeft>\n<pWinTop>%s</pWinTop>'
  end_part
}

# The SMB folder typed as a plain path, the SFTP one as a file URL path.
pelorin_part smb "$smb_folder" "$smb_mount" ""
quindle_part smb "$smb_folder" "$smb_mount"
pelorin_part sftp "$sftp_folder" "$sftp_mount" file://
quindle_part sftp "$sftp_folder" "$sftp_mount"
# Last, a send whose rename the server carries out but answers too late (about 35 s; left
# out with E2E_GVFS_LATE_RENAME=0).
[ "${E2E_GVFS_LATE_RENAME:-1}" = 0 ] || pelorin_part smb "$smb_folder" "$smb_mount" "" late

[ ${#part_failed[@]} -eq 0 ] ||
  fail "the relay folder on the gvfs mounts did not get what it should:" \
    "$(printf '%s; ' "${part_failed[@]}")"
finish
