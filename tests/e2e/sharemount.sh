# shellcheck shell=bash
# What the checks with the relay folder on a desktop's share mounts (check-gvfs.sh,
# check-kiofuse.sh) have in common; sourced after lib.sh. The servers, all in user space on
# 127.0.0.1: a session bus of the check's own, smbd with a guest share, sshd with keys of the
# check's own for root. The parts, each on a folder of a mount: Pelorin with its relay folder
# typed into its Settings window (one send, one resend; or one send whose rename smbd answers
# late), a Quindle batch through the file dialog, each with a close_write,moved_to,create
# watcher on the server's folder and on the mounted one and a poller on the server.
# The check sets, before the parts: mount_kind (the mount's name in texts and senders),
# services (the servers' folder), top_dir, rows; and it ends what the parts started (helpers,
# the program) and what start_* started (stop_servers) in its EXIT trap.
# shellcheck disable=SC2154 # set by lib.sh and by the check that sources this file

# shellcheck disable=SC2034 # the check ends the bus
bus_pid=""
sshd_pid="" smbd_pid=""
helpers=()
made_privsep=0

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

spare_port() {
  python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])'
}
port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# start_session_bus: a session bus at $services/bus/socket, with no services to start on
# demand: what would be started there (volume monitors, a keyring, KDE's password server)
# would outlive the check, and the mounts need none of it.
start_session_bus() {
  step "a session bus of the check's own"
  mkdir -p "$services/bus"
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
}

# start_smbd: Samba, a guest share "relay" of a plain folder (smb_folder), on 127.0.0.1 and a
# port of its own (smb_port).
start_smbd() {
  step "smbd: a guest share on 127.0.0.1"
  smb_port=$(spare_port) || fail "no spare port"
  smb_folder="$top_dir/server/smb"
  mkdir -p "$smb_folder"
  samba="$services/samba"
  mkdir -p "$samba"/{private,lock,state,cache,run,log}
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
}

# start_sshd: OpenSSH on 127.0.0.1 and a port of its own (ssh_port), with a host key and an
# authorized key for root (root_key) of the check's own, in ssh_dir; sftp_folder is the
# folder to serve.
start_sshd() {
  ssh_port=$(spare_port) || fail "no spare port"
  sftp_folder="$top_dir/server/sftp"
  mkdir -p "$sftp_folder"
  ssh_dir="$services/ssh"
  mkdir -p "$ssh_dir"
  local key
  for key in host_key root_key; do
    ssh-keygen -q -t ed25519 -N '' -C "e2e-$mount_kind $key" -f "$ssh_dir/$key" ||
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
}

# stop_servers: smbd and sshd, once their clients are gone. sshd's session processes (each in
# a session of its own, where the runner would not see them) end with their clients; one
# that does not within 5 s is ended, then the listener.
sshd_sessions_ended() { [ -z "$(pgrep -P "$sshd_pid")" ]; }
stop_servers() {
  local pid
  stop_pid "$smbd_pid"
  if [ -n "$sshd_pid" ]; then
    wait_until 5 sshd_sessions_ended
    for pid in $(pgrep -P "$sshd_pid"); do stop_pid "$pid"; done
  fi
  stop_pid "$sshd_pid"
  [ "$made_privsep" = 0 ] || rmdir /run/sshd
}

# --- the parts

# begin_part MOUNT PROGRAM SERVER_FOLDER MOUNTED_FOLDER: the part's own folder under the
# check's, its relay folder (relay) a new folder on the mount, seen (server) in the server's
# own folder, and a watcher on each.
begin_part() {
  part="$1-$2"
  part_started=$SECONDS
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
  echo "  $part took $((SECONDS - part_started)) s"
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
  sender="E2E $mount_kind $1"
  message="Over $1 <$mount_kind> & \"back\""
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
# which holds back the answer to each rename for $late_delay after the rename was made. The
# client does not take an answer that late (gvfs gives up after about 20 s), so its rename
# fails with EIO although the server carried it out, as when a share's answer is lost.
# tracer is strace's pid.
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
# refused (the mount heard no moved_to; else the mount waited for the late answer and the part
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
    fail "the client's rename of $name was not refused: $mount_kind waited for the late answer here"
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
  sender="E2E $mount_kind batch $1"
  message="Batch [Name] over $1 <$mount_kind> & on"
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

# all_parts SMB_MOUNTED SFTP_MOUNTED [late]: Pelorin and Quindle on each mount, the SMB folder
# typed as a plain path, the SFTP one as a file URL path; with "late", last, a send whose
# rename the server carries out but answers too late (about 35 s). Fails the check when any
# part did not get what it should.
all_parts() {
  pelorin_part smb "$smb_folder" "$1" ""
  quindle_part smb "$smb_folder" "$1"
  pelorin_part sftp "$sftp_folder" "$2" file://
  quindle_part sftp "$sftp_folder" "$2"
  [ -z "${3:-}" ] || pelorin_part smb "$smb_folder" "$1" "" late
  [ ${#part_failed[@]} -eq 0 ] ||
    fail "the relay folder on the $mount_kind mounts did not get what it should:" \
      "$(printf '%s; ' "${part_failed[@]}")"
}
