#!/usr/bin/env bash
# check-quit.sh PREFIX CHECK_DIR, inside an X server: when the window-position file cannot be
# written (a folder stands where the file should be), Ctrl+Q in either program shows the
# last-resort message of the failed save and then ends the program all the same, with status 0.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

# quit_with_failing_save PROGRAM TITLE WIDTH CONTENT_HEIGHT
quit_with_failing_save() {
  write_preferences "$2" "E2E Sender"
  mkdir -p "$XDG_CONFIG_HOME/Kestrine/$2_Screen.r10"
  start_main_window "$prefix/bin/$1" "$2" "$3" "$4"
  only_main_window "$main" 3 || fail "a message box or other window came up at start"

  step "$2: Ctrl+Q; the position save fails"
  xdo key ctrl+q
  box=$(wait_other_window "$main" 10) || fail "no message box after Ctrl+Q"
  kill -0 "$program_pid" 2>/dev/null || fail "the program ended before its message was seen"
  echo "message box $box: \"$(xdo getwindowname "$box" 2>/dev/null)\""

  step "$2: dismiss the message; the program ends"
  focus "$box"
  xdo key Return
  wait_program_end 20
  [ -d "$XDG_CONFIG_HOME/Kestrine/$2_Screen.r10" ] || fail "the folder in the file's place changed"
  cmp -s "$check_dir/preferences.before" "$XDG_CONFIG_HOME/Kestrine/$2_Preferences.r10" ||
    fail "the general settings file changed"
  echo "$2 ended with status 0"
}

quit_with_failing_save pelorin Pelorin 552 299
quit_with_failing_save quindle Quindle 463 475
finish
