#!/usr/bin/env bash
# check-dropbox.sh PREFIX CHECK_DIR, inside an X server: Pelorin (one send) and Quindle (a batch
# of a few rows imported through the file dialog), each with a drop-box relay folder (mode
# 1733, owned by root) and run as the ordinary user nobody with umask 0577, so that it can add
# files there but neither list the folder nor read back a file it wrote (mode 0200). Each runs
# under strace (syncfs, fsync, fdatasync): Pelorin's send must flush its data (fdatasync) and
# then the name (a syncfs, the folder being closed to it), and Quindle's batch must make
# exactly one syncfs, before its summary. A close_write,moved_to watcher (root) must hear each
# message file once, and afterwards every entry of the folder is looked at (as root): every
# message sent whole, nothing else, no hidden file. Where the check does not run as root, there
# is no user nobody to change to, or strace cannot trace here, it says so and passes without
# trying.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
top_dir=$check_dir
user=nobody
group=nogroup
rows=5

skip() {
  echo "skipped: $*"
  finish
  exit 0
}

[ "$(id -u)" = 0 ] || skip "not run as root, so no other user can be taken on"
if ! id -u "$user" >/dev/null 2>&1 || ! getent group "$group" >/dev/null; then
  skip "there is no user $user or group $group here"
fi
for tool in setpriv strace xauth; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup installs it)"
done
as_user() { setpriv --reuid="$user" --regid="$group" --clear-groups "$@"; }
probe=$(as_user true 2>&1) || skip "setpriv cannot change to $user here: $probe"
probe=$(strace -f -qq -o /dev/null true 2>&1) || skip "strace cannot trace a program here: $probe"

# Folders on the way to the check's that the user may not pass (the runner's temporary
# folder is its owner's alone) are opened for passing, not reading, and closed again after.
opened=()
traced_pid=""
cleanup() {
  local folder
  stop_program
  [ -z "$traced_pid" ] || timeout 10 tail --pid="$traced_pid" -f /dev/null
  for folder in "${opened[@]}"; do
    chmod o-x "$folder"
  done
}
trap cleanup EXIT
folder=$top_dir
while [ "$folder" != / ]; do
  if [ $((8#$(stat -c %a "$folder") & 1)) = 0 ]; then
    chmod o+x "$folder" || skip "$folder cannot be opened for $user to pass"
    opened+=("$folder")
  fi
  folder=$(dirname "$folder")
done
[ ${#opened[@]} -eq 0 ] || echo "opened for passing: ${opened[*]}"

step "settings, home and runtime folders of $user; its own copy of the X server's cookie"
home="$top_dir/home"
mkdir -p "$home"
xauthority="$top_dir/xauthority"
(umask 077 && : >"$xauthority")
xauth extract - "$DISPLAY" | XAUTHORITY=$xauthority xauth -q merge - ||
  fail "the X server's cookie could not be copied"
chown "$user:$group" "$xauthority" "$home" "$XDG_RUNTIME_DIR"
chmod 600 "$xauthority"
rmdir "$top_dir/relay"

# use_part NAME: the part's own folder under the check's, its relay folder a drop-box.
use_part() {
  check_dir="$top_dir/$1"
  relay="$check_dir/relay"
  mkdir -p "$relay"
  chmod 1733 "$relay"
  local listed
  as_user test -w "$relay" -a -x "$relay" ||
    skip "$user cannot reach $relay here, so no drop-box is tried"
  listed=$(as_user ls "$relay" 2>&1) && fail "$user can list the drop-box: $listed"
  echo "relay folder $relay: $(stat -c '%A %U' "$relay"); as $user, ls says: $listed"
}

# start_as_user PROGRAM TITLE WIDTH CONTENT_HEIGHT: as start_main_window, with the program run
# as the user, umask 0577, under strace into $check_dir/PROGRAM.strace (with times, to tell
# which calls fall between two moments of the check). The program's pid is strace's child's.
start_as_user() {
  local wrapper="$check_dir/$1-as-$user"
  trace="$check_dir/$1.strace"
  : >"$trace"
  chown -R "$user:$group" "$XDG_CONFIG_HOME"
  {
    echo '#!/bin/sh'
    echo 'umask 0577'
    printf 'export HOME=%q XDG_CONFIG_HOME=%q XDG_CACHE_HOME=%q\n' \
      "$home" "$XDG_CONFIG_HOME" "$home/.cache"
    printf 'export XDG_RUNTIME_DIR=%q XAUTHORITY=%q\n' "$XDG_RUNTIME_DIR" "$xauthority"
    # Only the calls traced stop the program (--seccomp-bpf), not every one.
    printf 'exec strace -f -qq -e signal=none --seccomp-bpf -ttt \\\n'
    printf '  -e trace=syncfs,fsync,fdatasync -o %q \\\n' "$trace"
    printf '  setpriv --reuid=%q --regid=%q --clear-groups %q\n' "$user" "$group" "$prefix/bin/$1"
  } >"$wrapper"
  chmod +x "$wrapper"
  step "start $1 as $user, umask 0577, under strace"
  start_program "$wrapper"
  trap cleanup EXIT # start_program set its own
  traced_pid=$program_pid
  wait_until 10 traced_program_runs "$prefix/bin/$1" ||
    fail "$1 did not start under strace as $user"
  echo "$1 runs as pid $program_pid, user $(ps -o user= -p "$program_pid")," \
    "umask $(grep Umask "/proc/$program_pid/status" | cut -f 2)"
  main=$(wait_main_window "$2" 20) || fail "no visible window \"$2\" within 20 s"
  geometry "$main"
  bar=$((HEIGHT - $4))
  if [ "$WIDTH" -ne "$3" ] || [ "$bar" -le 0 ] || [ "$bar" -ge 80 ]; then
    fail "window is ${WIDTH}x$HEIGHT, expected $3 wide with a menu bar above $4"
  fi
  focus "$main"
}

# traced_program_runs BINARY: true once strace's child runs BINARY; it becomes program_pid.
traced_program_runs() {
  local child
  child=$(pgrep -P "$traced_pid" | head -n 1)
  [ -n "$child" ] && [ "$(readlink "/proc/$child/exe")" = "$(readlink -f "$1")" ] || return 1
  program_pid=$child
}

traced_program_gone() { ! kill -0 "$traced_pid" 2>/dev/null; }

# quit_traced: Ctrl+Q; the program must end well (strace ends with its status).
quit_traced() {
  local rc=0
  step "quit with Ctrl+Q"
  focus "$main"
  xdo key ctrl+q
  wait_until 20 traced_program_gone || fail "the program still runs 20 s after Quit"
  wait "$traced_pid" || rc=$?
  traced_pid=""
  program_pid=""
  [ "$rc" -eq 0 ] || fail "the program ended with status $rc"
}

# flushes FROM TO: the traced calls made between the two moments, "call(args) = result" a line.
flushes() {
  awk -v from="$1" -v to="$2" '
    $2 >= from && $2 <= to { $1 = ""; $2 = ""; sub(/^ +/, ""); print }' "$trace"
}

# look_at_folder: every entry of the relay folder against what was sent, no hidden file; and
# the files are the user's, closed to its reading.
part_failed=()
look_at_folder() {
  local part first readback
  part=$(basename "$check_dir")
  step "$part: look at every entry of the relay folder"
  python3 "$e2e_dir/relayfolder.py" "$relay" "$check_dir/sent.json" 0 | tee "$check_dir/folder" ||
    part_failed+=("$part: $(tail -n 1 "$check_dir/folder")")
  first=$(find "$relay" -maxdepth 1 -name '*.Xml' | head -n 1)
  if [ -n "$first" ]; then
    readback=$(as_user head -c 1 "$first" 2>&1) && fail "$user could read back $first"
    echo "as $user, reading $(basename "$first") back: $readback"
  fi
}

# --- Pelorin: one message, its data and its name flushed before it is confirmed
use_part pelorin
sender='E2E Drop'
message='Into the <drop-box> & gone'
write_preferences Pelorin "$sender"
start_as_user pelorin Pelorin 552 299
watch_relay

step "type the number and the message, press Send"
type_number_and_message 07700900123
sent_at=$(now)
click_content $((452 + 40)) $((24 + 10))
wait_message_files "$relay" 1 10
wait_until 5 grep -q '\.Xml$' "$check_dir/relay-events" || fail "the watcher heard no message file"
heard_at=$(now)
only_main_window "$main" 3 || fail "a message box or other window came up while sending"
record_sent 07700900123 "$message"
check_watcher_heard_every_file
quit_traced

step "pelorin: its data flushed, then its name, between Send and the watcher hearing the file"
send_flushes=$(flushes "$sent_at" "$heard_at")
awk '{ print "  " $0 }' <<<"${send_flushes:-no flush at all}"
echo "$send_flushes" | awk '
  /^fdatasync\(.*= 0$/ && !data { data = 1; next }
  /^syncfs\(.*= 0$/ && data { name = 1 }
  END { exit !(data && name) }' ||
  part_failed+=("pelorin: no fdatasync followed by a syncfs in the send")
look_at_folder

# --- Quindle: a batch, flushed once before its summary
use_part quindle
sender='E2E Drop Batch'
message='Drop [Name] <box> & all'
write_preferences Quindle "$sender"
batch_recipients "$rows" D 0780
chmod 644 "$recipients"

start_as_user quindle Quindle 463 475
watch_relay

import_recipients

type_message $((22 + 200)) $((65 + 50))

send_to_every_row 15
wait_message_files "$relay" "$rows" 1
answer_summary
check_watcher_heard_every_file
quit_traced

step "quindle: one syncfs between Send and the summary"
batch_flushes=$(flushes "$sent_at" "$summary_at")
awk '{ print "  " $0 }' <<<"${batch_flushes:-no flush at all}"
batch_syncfs=$(echo "$batch_flushes" | grep -c '^syncfs(.*= 0$')
run_syncfs=$(grep -c ' syncfs(' "$trace")
echo "$batch_syncfs successful syncfs in the batch, $run_syncfs syncfs in the whole run"
[ "$batch_syncfs" -eq 1 ] || part_failed+=("quindle: $batch_syncfs syncfs in the batch, not one")
look_at_folder

[ ${#part_failed[@]} -eq 0 ] ||
  fail "the drop-box relay folder did not get what it should: $(printf '%s; ' "${part_failed[@]}")"
finish
