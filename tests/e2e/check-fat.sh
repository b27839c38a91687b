#!/usr/bin/env bash
# check-fat.sh PREFIX CHECK_DIR, inside an X server: the Pelorin and Quindle checks again, each
# with its relay folder on a FAT file system, as on a USB stick (an image made with mkfs.vfat,
# mounted through fusefat). FAT has neither unnamed files nor links nor no-replace renames, so
# each message file is written under its own name; the watcher must still hear of each once.
# Where there is no /dev/fuse, the check says so and passes without trying.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

if [ ! -c /dev/fuse ]; then
  echo "skipped: /dev/fuse is missing here, so no relay folder on FAT is tried"
  finish
  exit 0
fi
for tool in mkfs.vfat fusefat fusermount mountpoint; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done

mounted=()
unmount_all() {
  local folder
  for folder in "${mounted[@]}"; do
    mountpoint -q "$folder" && fusermount -u "$folder"
  done
  wait
}
trap unmount_all EXIT

# mount_fat FOLDER: a new FAT image of 32 MiB, mounted read-write on FOLDER. fusefat runs in
# the foreground of a background job, so that it ends with the check.
mount_fat() {
  mkdir -p "$1"
  truncate -s 32M "$1.img" && mkfs.vfat "$1.img" >/dev/null || fail "no FAT image made"
  fusefat -f -o rw+ "$1.img" "$1" >"$1.fusefat.log" 2>&1 &
  mounted+=("$1")
  wait_until 10 mountpoint -q "$1" || fail "the FAT image was not mounted on $1"
}

for program in pelorin quindle; do
  mount_fat "$check_dir/$program/relay"
  step "the $program check, its relay folder on FAT ($(findmnt -n -o FSTYPE "$check_dir/$program/relay"))"
  bash "$e2e_dir/check-$program.sh" "$prefix" "$check_dir/$program" >"$check_dir/$program.log" 2>&1
  sed 's/^/  /' "$check_dir/$program.log"
  [ "$(tail -n 1 "$check_dir/$program.log")" = "all steps passed" ] ||
    fail "the $program check failed with its relay folder on FAT"
done
finish
