#!/usr/bin/env bash
# check-appendonly.sh PREFIX CHECK_DIR, inside an X server: Pelorin (one send) and Quindle (a
# batch of E2E_APPENDONLY_ROWS rows, 200 by default, imported through the file dialog), each
# with a relay folder of its own (each program finds out for itself what a folder refuses) on
# a bindfs mount of an ext4 folder made append-only (chattr +a), as
# on a share that grants create but not delete: no unnamed files (EOPNOTSUPP), links work,
# and nothing can be removed or renamed there (EPERM). A close_write,moved_to watcher must
# hear each message file once, and afterwards every entry of each folder is looked at: every
# message sent there whole, and at most one hidden temporary file, the first one written; the
# program must write every later message without one. Where the temporary folder's file system
# takes no chattr +a, a small ext4 image is mounted through a loop device instead
# (E2E_APPENDONLY_IMAGE=1 always does that). Where there is no /dev/fuse, or no append-only
# folder or bindfs mount can be made, the check says so and passes without trying.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
top_dir=$check_dir
rows=${E2E_APPENDONLY_ROWS:-200}

skip() {
  echo "skipped: $*"
  finish
  exit 0
}

[ -c /dev/fuse ] || skip "/dev/fuse is missing here, so no bindfs relay folder is tried"
for tool in bindfs fusermount mountpoint chattr lsattr findmnt; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup installs it)"
done

# What the check made that must be undone, in this order: the programs, the bindfs mounts,
# the append-only flags (an append-only folder cannot be emptied, so the runner could not
# remove it), an ext4 image's mount (its files are copied out first, to be kept).
mounts=()
bindfs_pids=()
appendonly=()
image_mount=""
cleanup() {
  local folder pid
  stop_program
  for folder in "${mounts[@]}"; do
    mountpoint -q "$folder" && fusermount -u "$folder"
  done
  for pid in "${bindfs_pids[@]}"; do
    timeout 10 tail --pid="$pid" -f /dev/null
  done
  for folder in "${appendonly[@]}"; do
    chattr -a "$folder"
  done
  if [ -n "$image_mount" ] && mountpoint -q "$image_mount"; then
    cp -a "$image_mount/." "$top_dir/image-files/" 2>/dev/null
    umount "$image_mount" || umount -l "$image_mount"
  fi
}
trap cleanup EXIT

# The file system the append-only folders live on: the check's own folder where it takes
# chattr +a, else an ext4 image.
store="$top_dir/store"
mkdir -p "$store"
use_image=${E2E_APPENDONLY_IMAGE:-0}
if [ "$use_image" != 1 ]; then
  mkdir "$store/probe-flag"
  if chattr +a "$store/probe-flag" 2>"$top_dir/chattr.stderr"; then
    chattr -a "$store/probe-flag"
  else
    echo "the check's folder ($(stat -f -c %T "$store")) takes no chattr +a:" \
      "$(cat "$top_dir/chattr.stderr")"
    use_image=1
  fi
  rmdir "$store/probe-flag"
fi
if [ "$use_image" = 1 ]; then
  step "make a 64 MiB ext4 image and mount it through a loop device"
  for tool in mkfs.ext4 mount umount; do
    command -v "$tool" >/dev/null ||
      skip "$tool is missing, so no ext4 image for an append-only folder"
  done
  mkdir -p "$top_dir/image-files"
  truncate -s 64M "$top_dir/ext4.img" || fail "no image file made"
  mkfs.ext4 -q -F "$top_dir/ext4.img" >"$top_dir/mkfs.log" 2>&1 ||
    fail "mkfs.ext4 failed: $(cat "$top_dir/mkfs.log")"
  mount -o loop "$top_dir/ext4.img" "$store" 2>"$top_dir/mount.stderr" ||
    skip "the ext4 image cannot be mounted here: $(cat "$top_dir/mount.stderr")"
  image_mount=$store
fi

# appendonly_folder BACKING MOUNTPOINT: BACKING made append-only and mounted through bindfs on
# MOUNTPOINT. bindfs runs in the foreground of a background job, so that it ends with the check.
appendonly_folder() {
  mkdir -p "$1" "$2"
  chattr +a "$1" 2>"$1.chattr.stderr" ||
    skip "chattr +a is refused on $(stat -f -c %T "$1"): $(cat "$1.chattr.stderr")"
  appendonly+=("$1")
  bindfs -f "$1" "$2" >"$2.bindfs.log" 2>&1 &
  bindfs_pids+=($!)
  mounts+=("$2")
  wait_until 10 mountpoint -q "$2" ||
    skip "bindfs could not mount $1 here: $(tr '\n' ' ' <"$2.bindfs.log")"
}

step "an append-only folder through bindfs behaves as such"
appendonly_folder "$store/probe" "$top_dir/probe"
probe=$(python3 - "$top_dir/probe" <<'PY'
import errno, os, sys
folder = sys.argv[1]
def outcome(call):
    try:
        call()
        return "ok"
    except OSError as error:
        # ENOTSUP and EOPNOTSUPP are one number on Linux; the writer's name for it.
        return "EOPNOTSUPP" if error.errno == errno.EOPNOTSUPP else errno.errorcode[error.errno]
def create(path, flags):
    os.close(os.open(path, os.O_WRONLY | flags, 0o600))
found = {"unnamed_file": outcome(lambda: create(folder, os.O_TMPFILE))}
path = os.path.join(folder, ".probe.tmp")
found["create"] = outcome(lambda: create(path, os.O_CREAT | os.O_EXCL))
found["link"] = outcome(lambda: os.link(path, os.path.join(folder, "linked")))
found["unlink"] = outcome(lambda: os.unlink(path))
found["rename"] = outcome(lambda: os.rename(path, os.path.join(folder, "renamed")))
print(" ".join(f"{call}={result}" for call, result in found.items()))
PY
)
echo "bindfs over $(stat -f -c %T "$store/probe") ($(lsattr -d "$store/probe" | cut -d ' ' -f 1)):" \
  "$probe"
[ "$probe" = "unnamed_file=EOPNOTSUPP create=ok link=ok unlink=EPERM rename=EPERM" ] ||
  skip "the append-only folder through bindfs does not behave as the check needs here: $probe"

# use_part NAME: the part's own folder under the check's, its relay folder an append-only one.
use_part() {
  check_dir="$top_dir/$1"
  relay="$check_dir/relay"
  mkdir -p "$check_dir"
  appendonly_folder "$store/$1" "$relay"
  echo "relay folder $relay: $(findmnt -n -o FSTYPE,SOURCE "$relay")"
}

# look_at_folder: every entry of the relay folder, against what was sent; one hidden
# temporary file may stay. Sets part_failed when the folder is not as it should be.
part_failed=()
look_at_folder() {
  local part
  part=$(basename "$check_dir")
  step "$part: look at every entry of the relay folder"
  echo "the watcher heard $(grep -c '^CLOSE_WRITE[A-Z_,]* \.sms-' "$check_dir/relay-events")" \
    "hidden temporary files closed"
  python3 "$e2e_dir/relayfolder.py" "$relay" "$check_dir/sent.json" 1 | tee "$check_dir/folder" ||
    part_failed+=("$part: $(tail -n 1 "$check_dir/folder")")
}

# --- Pelorin: one message, its data and name flushed before it is confirmed
use_part pelorin
rmdir "$top_dir/relay" 2>/dev/null
sender='E2E Append'
message='Append <only> & once'
write_preferences Pelorin "$sender"
start_main_window "$prefix/bin/pelorin" Pelorin 552 299
trap cleanup EXIT # start_program set its own
watch_relay

step "type the number and the message, press Send"
type_number_and_message 07700900123
click_content $((452 + 40)) $((24 + 10))
wait_message_files "$relay" 1 10
only_main_window "$main" 3 || fail "a message box or other window came up while sending"
record_sent 07700900123 "$message"
check_watcher_heard_every_file
quit_and_check Pelorin \
  '<pWinHeight>%s</pWinHeight>\n<pWinWidth>%s</pWinWidth>\n<pWinLeft>%s</pWinLeft>\n<pWinTop>%s</pWinTop>\n<pWinTrans>0</pWinTrans>'
look_at_folder

# --- Quindle: a batch, one file per row, flushed once at its end
use_part quindle
sender='E2E Append Batch'
message='Batch [Name] <append> & only'
write_preferences Quindle "$sender"
batch_recipients "$rows" R 0770

start_main_window "$prefix/bin/quindle" Quindle 463 475
trap cleanup EXIT # start_program set its own
watch_relay

import_recipients

type_message $((22 + 200)) $((65 + 50))

send_to_every_row 60
wait_message_files "$relay" "$rows" 1
answer_summary
check_watcher_heard_every_file
quit_and_check Quindle \
  '<pWinHeight>%s</pWinHeight>\n<pWinWidth>%s</pWinWidth>\n<pWinLeft>%s</pWinLeft>\n<pWinTop>%s</pWinTop>'
look_at_folder

[ ${#part_failed[@]} -eq 0 ] ||
  fail "the append-only relay folders do not hold what they should:" \
    "$(printf '%s; ' "${part_failed[@]}")"
finish
