#!/usr/bin/env bash
# check-firststart.sh PREFIX CHECK_DIR, inside an X server: the first start of each installed
# program (no settings files) under a window manager (openbox), which gives the keyboard to
# each window it maps. The Settings window that opens by itself must be the active window:
# the signature is typed at once, with no click on the window first, and Save must store it.
# Pelorin's relay folder is typed too (Tab, then the path, Tab to Save, Space); Quindle's
# field takes no typing, so its folder comes from Select and the real folder chooser.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

command -v openbox >/dev/null || fail "openbox is not installed"
openbox_pid=""
stop_openbox() {
  stop_program
  if [ -n "$openbox_pid" ] && kill -0 "$openbox_pid" 2>/dev/null; then
    kill -TERM "$openbox_pid" 2>/dev/null || true
    for _ in $(seq 30); do kill -0 "$openbox_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$openbox_pid" 2>/dev/null || true
  fi
}

step "start openbox"
# openbox runs the --startup command once it manages the screen.
openbox --sm-disable --startup "touch $check_dir/openbox.ready" \
  >"$check_dir/openbox.stdout" 2>"$check_dir/openbox.stderr" &
openbox_pid=$!
trap stop_openbox EXIT
wait_until 10 test -e "$check_dir/openbox.ready" || fail "openbox did not start within 10 s"

active_window() { xdo getactivewindow 2>/dev/null; }
is_active() { [ "$(active_window)" = "$1" ]; }

# first_start PROGRAM TITLE: starts the program with no settings files and waits for its main
# window and the Settings window; sets main and settings to their ids.
first_start() {
  rm -rf "$XDG_CONFIG_HOME/Kestrine"
  step "$2: first start, no settings files"
  start_program "$prefix/bin/$1"
  trap stop_openbox EXIT # start_program set its own
  # Both windows must be there before anything is typed.
  main=$(wait_main_window "$2" 20) || fail "no visible window \"$2\" within 20 s"
  settings=$(wait_main_window Settings 20) || fail "no Settings window within 20 s"
  # The window manager has mapped and focused both once the active window stays put.
  sleep 1
  echo "main window $main, Settings window $settings, active window $(active_window)"
  is_active "$settings" || fail "the Settings window is not the active window"
}

# saved_settings PROGRAM FROM RELAY: the general settings file that Save wrote holds these.
saved_settings() {
  check_file "$XDG_CONFIG_HOME/Kestrine/$1_Preferences.r10" \
    "<pFrom>$2</pFrom>
<pRelayPath>$3</pRelayPath>
<pUpdateAtStartup>FALSE</pUpdateAtStartup>
"
}

quit_program() {
  step "quit with Ctrl+Q"
  focus "$main"
  xdo key ctrl+q
  wait_program_end 20
}

first_start pelorin Pelorin
step "Pelorin: type the signature, Tab, the relay folder, Tab to Save, Space"
type_text 'Typed at once'
xdo key Tab
type_text "$relay/"
xdo key Tab space
wait_window_gone "$settings" 5 || fail "the Settings window did not close on Save"
saved_settings Pelorin 'Typed at once' "$relay/"
echo "Pelorin saved what was typed"
quit_program

first_start quindle Quindle
step "Quindle: type the signature"
type_text 'Batch typed'
step "Quindle: Select, and the relay folder typed into the folder chooser"
geometry "$settings"
bar=$((HEIGHT - 187))
click "$settings" $((20 + 40)) $((bar + 87 + 10))
chooser=$(wait_other_window "$main" 10 "$settings") || fail "Select opened no folder chooser"
focus "$chooser"
type_text "$relay/"
sleep 0.3
xdo key Return
# A completion list that opened while typing may take the first Return.
if ! wait_window_gone "$chooser" 5; then
  xdo key Return
  wait_window_gone "$chooser" 5 || fail "the folder chooser did not take the typed folder"
fi
step "Quindle: Save"
click "$settings" $((422 + 40)) $((bar + 147 + 10))
wait_window_gone "$settings" 5 || fail "the Settings window did not close on Save"
saved_settings Quindle 'Batch typed' "file://$relay/"
echo "Quindle saved what was typed"
quit_program

stop_openbox
finish
