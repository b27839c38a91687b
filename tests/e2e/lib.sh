# shellcheck shell=bash
# Shared steps of the end-to-end checks; sourced by check-*.sh, which run inside xvfb-run.
# Every wait is bounded; a failed step ends the check through fail().

e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
program_pid=""
program_err=""

fail() {
  echo "FAILED STEP: $*"
  show_windows
  exit 1
}

step() { echo "-- $*"; }

# The last line of a check that ran to its end; the runner looks for it.
finish() { echo "all steps passed"; }

# xdotool with a time limit, so that no call can hang the check.
xdo() { timeout 10 xdotool "$@"; }

# The program's visible windows, one id a line (none: empty).
program_windows() {
  [ -n "$program_pid" ] || return 0
  timeout 5 xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null || true
}

show_windows() {
  local w
  [ -n "$program_pid" ] || return 0
  echo "visible windows of the program:"
  for w in $(program_windows); do
    echo "  $w \"$(xdo getwindowname "$w" 2>/dev/null)\" $(xdo getwindowgeometry "$w" 2>/dev/null |
      sed -n 's/^ *Geometry: //p') at $(xdo getwindowgeometry "$w" 2>/dev/null |
      sed -n 's/^ *Position: \([^ ]*\).*/\1/p')"
  done
}

# start_program BINARY: starts it with its stderr in the check folder.
start_program() {
  local name
  name=$(basename "$1")
  program_err="$check_dir/$name.stderr"
  "$1" 2>"$program_err" >"$check_dir/$name.stdout" &
  program_pid=$!
  trap stop_program EXIT
}

stop_program() {
  if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then
    kill -TERM "$program_pid" 2>/dev/null || true
    for _ in $(seq 30); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$program_pid" 2>/dev/null || true
  fi
}

# wait_main_window TITLE SECONDS: prints the id of the program's visible window of that title.
wait_main_window() {
  local id
  id=$(timeout "$2" xdotool search --sync --all --onlyvisible --pid "$program_pid" --name "^$1\$" \
    2>/dev/null | head -n 1) || true
  [ -n "$id" ] && echo "$id"
}

# wait_until SECONDS COMMAND...: true once COMMAND succeeds, tried every 0.1 s for SECONDS.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  while [ "$SECONDS" -le "$deadline" ]; do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# one_other_window MAIN [EXCLUDED...]: true when the program shows exactly one visible window
# besides MAIN (and the excluded ones); sets other_window to its id.
one_other_window() {
  local main=$1 w others=()
  shift
  for w in $(program_windows); do
    [ "$w" = "$main" ] && continue
    [[ " $* " == *" $w "* ]] && continue
    others+=("$w")
  done
  [ "${#others[@]}" -eq 1 ] || return 1
  other_window=${others[0]}
}

# wait_other_window MAIN SECONDS [EXCLUDED...]: waits until the program shows exactly one
# visible window besides MAIN (and the excluded ones) and prints its id.
wait_other_window() {
  local main=$1 seconds=$2
  shift 2
  wait_until "$seconds" one_other_window "$main" "$@" && echo "$other_window"
}

window_gone() { ! program_windows | grep -qx "$1"; }

# wait_window_gone ID SECONDS
wait_window_gone() { wait_until "$2" window_gone "$1"; }

only_window() { [ "$(program_windows | tr '\n' ' ')" = "$1 " ]; }

# only_main_window MAIN SECONDS: true once the program shows no window but MAIN (a menu or a
# completion list may take a moment to go; a message box stays).
only_main_window() { wait_until "$2" only_window "$1"; }

# click WINDOW X Y: a real (XTEST) left click at window coordinates.
click() { xdo mousemove --window "$1" "$2" "$3" click 1; }

# click_content X Y: a click into the main window's content area, below its menu bar, at the
# designed coordinates.
click_content() { click "$main" "$1" $((bar + $2)); }

# focus WINDOW: keyboard focus to the window (there is no window manager to activate it).
focus() { xdo windowfocus --sync "$1" || fail "cannot focus window $1"; }

type_text() { xdo type --delay 15 "$1"; }

# type_message X Y: clicks the message field at content coordinates X,Y and types $message.
type_message() {
  step "type the message"
  focus "$main"
  click_content "$1" "$2"
  # shellcheck disable=SC2154 # the check sets the message it sends
  type_text "$message"
}

# type_number_and_message NUMBER: in Pelorin's main window, NUMBER into the number field and
# $message into the message area, each through a click into it.
type_number_and_message() {
  click_content $((125 + 104)) $((28 + 10))
  type_text "$1"
  type_message $((125 + 197)) $((82 + 45))
}

message_file_count() { find "$1" -maxdepth 1 -name '*.Xml' | wc -l; }
at_least_message_files() { [ "$(message_file_count "$1")" -ge "$2" ]; }

# wait_message_files FOLDER COUNT SECONDS
wait_message_files() {
  wait_until "$3" at_least_message_files "$1" "$2" ||
    fail "$(message_file_count "$1") of $2 message files in the relay folder after $3 s"
}

# record_sent NUMBER TEXT [NUMBER TEXT...]: what was sent from $sender, for a later look at a
# folder that should hold it (relayfolder.py): $check_dir/sent.json.
record_sent() {
  # shellcheck disable=SC2154 # the check sets the signature it writes into the settings
  python3 -c 'import json, sys
pairs = [list(p) for p in zip(sys.argv[4::2], sys.argv[5::2])]
with open(sys.argv[1], "w", encoding="utf-8") as f:
    json.dump({"sender": sys.argv[2], "network_id": sys.argv[3], "messages": pairs}, f)' \
    "$check_dir/sent.json" "$sender" "$network_id" "$@" || fail "cannot record what was sent"
}

# batch_recipients ROWS NAME_PREFIX NUMBER_PREFIX: $check_dir/recipients.csv (set as recipients)
# with ROWS rows "<NAME_PREFIX><i>,<NUMBER_PREFIX><i in 7 digits>", and what sending $message to
# every row from $sender gives, recorded as record_sent records it.
batch_recipients() {
  recipients="$check_dir/recipients.csv"
  python3 - "$1" "$2" "$3" "$recipients" "$check_dir/sent.json" "$message" "$sender" \
    "$network_id" <<'PY' || fail "no recipients file made"
import json, sys
rows, name_prefix, number_prefix, csv_path, json_path, message, sender, network_id = sys.argv[1:]
pairs = []
with open(csv_path, "w", encoding="ascii") as f:
    for i in range(int(rows)):
        name, number = f"{name_prefix}{i}", f"{number_prefix}{i:07d}"
        f.write(f"{name},{number}\n")
        pairs.append([number, message.replace("[Name]", name, 1)])
with open(json_path, "w", encoding="utf-8") as f:
    json.dump({"sender": sender, "network_id": network_id, "messages": pairs}, f)
PY
}

# import_recipients: Quindle imports $recipients through Edit, Import, Import from CSV and the
# real open-file dialog.
import_recipients() {
  step "import the recipients: Edit, Import, Import from CSV, the file's path"
  xdo key alt+e
  local edit_menu import_menu dialog
  edit_menu=$(wait_other_window "$main" 5) || fail "Alt+E opened no menu"
  xdo key Right
  import_menu=$(wait_other_window "$main" 5 "$edit_menu") || fail "Right opened no other menu"
  xdo key Down Return
  dialog=$(wait_main_window Open 10) || fail "no open-file dialog within 10 s"
  wait_window_gone "$import_menu" 5 || fail "the Import menu stayed open"
  open_in_file_dialog "$dialog" "$recipients"
  only_main_window "$main" 3 || fail "a window besides the main window is open after the import"
}

now() { date +%s.%N; }

# send_to_every_row SECONDS: selects every row of Quindle's list (a click, Ctrl+A) and presses
# Send; sets summary to the box that must come within SECONDS, and sent_at and summary_at (now)
# to the moments just before Send and once the box was there.
send_to_every_row() {
  step "select every row, press Send"
  click_content $((22 + 200)) $((287 + 60))
  xdo key ctrl+a
  sent_at=$(now)
  click_content $((363 + 40)) $((14 + 10))
  summary=$(wait_other_window "$main" "$1") || fail "no summary box within $1 s of Send"
  summary_at=$(now)
  echo "the summary came $(awk -v a="$sent_at" -v b="$summary_at" 'BEGIN { printf "%.1f", b - a }') s" \
    "after Send: $(xdo getwindowname "$summary")"
}

# answer_summary: Return closes the summary box, and no other box follows.
answer_summary() {
  focus "$summary"
  xdo key Return
  wait_window_gone "$summary" 5 || fail "the summary box did not close on Return"
  sleep 0.5
  only_main_window "$main" 3 || fail "another box came up after the summary"
}

# check_message_files NUMBER TEXT [NUMBER TEXT...]: the relay folder holds exactly these
# messages from $sender, byte for byte (relaycheck.py says how they are matched); they are
# recorded as sent.
check_message_files() {
  step "check the message files"
  record_sent "$@"
  # shellcheck disable=SC2154 # the check sets the signature it writes into the settings
  python3 "$e2e_dir/relaycheck.py" "$relay" "$sender" "$network_id" "$@" || fail "message files"
}

# watch_relay: watches the relay folder as a relay service that takes each file once it is
# complete would: inotifywait for close_write and moved_to, each event and name a line in
# $check_dir/relay-events.
watch_relay() {
  step "watch the relay folder: inotifywait -m -e close_write,moved_to"
  inotifywait -m -e close_write,moved_to --format '%e %f' "$relay" \
    >"$check_dir/relay-events" 2>"$check_dir/inotifywait.stderr" &
  watcher_pid=$!
  wait_until 5 grep -q "Watches established" "$check_dir/inotifywait.stderr" ||
    fail "inotifywait did not start watching"
}

# check_watcher_heard_every_file: the watcher reported every message file by its name, and
# each exactly once (a relay service that starts a job per event would send a second report
# twice); ends it.
check_watcher_heard_every_file() {
  local path name count=0 reports
  step "the watcher reported every message file by name, once"
  for path in "$relay"/*.Xml; do
    name=$(basename "$path")
    wait_until 2 grep -q " $name\$" "$check_dir/relay-events" ||
      fail "inotifywait never reported $name; it reported: $(tr '\n' ';' <"$check_dir/relay-events")"
    count=$((count + 1))
  done
  # A second report would come at once.
  sleep 0.5
  for path in "$relay"/*.Xml; do
    name=$(basename "$path")
    reports=$(grep -c " $name\$" "$check_dir/relay-events")
    [ "$reports" -eq 1 ] ||
      fail "inotifywait reported $name $reports times: $(tr '\n' ';' <"$check_dir/relay-events")"
  done
  kill "$watcher_pid" 2>/dev/null
  wait "$watcher_pid" 2>/dev/null
  echo "$count message files, each reported once: $(tr '\n' ';' <"$check_dir/relay-events")"
}

# open_in_file_dialog DIALOG PATH: types PATH into the open-file dialog's name field and
# presses Return until the dialog takes it. A completion list that opened while typing takes a
# Return; on a slow machine (software emulation) it may open only after the first one, and the
# program may still be working through the keys when the first Return comes
# (E2E_SETTLE_SECONDS, 1 by default, is the wait before it). Should the dialog still be open
# after three Returns, the path is typed once more over whatever the name field holds
# (Alt+N, "File name:", then Ctrl+A).
open_in_file_dialog() {
  local attempt _
  for attempt in 1 2; do
    focus "$1"
    [ "$attempt" = 1 ] || xdo key alt+n ctrl+a
    type_text "$2"
    sleep "${E2E_SETTLE_SECONDS:-1}"
    for _ in 1 2 3; do
      xdo key Return
      wait_window_gone "$1" 5 && return 0
    done
    echo "the open-file dialog is still open after three Returns (try $attempt)"
  done
  fail "the open-file dialog did not take the typed path"
}

# wait_program_end SECONDS: waits for the program to end and checks that it ended well.
wait_program_end() {
  local deadline=$((SECONDS + $1)) rc
  while kill -0 "$program_pid" 2>/dev/null; do
    [ "$SECONDS" -le "$deadline" ] || fail "the program still runs $1 s after Quit"
    sleep 0.1
  done
  rc=0
  wait "$program_pid" || rc=$?
  program_pid=""
  [ "$rc" -eq 0 ] || fail "the program ended with status $rc"
}

# geometry WINDOW: sets WIDTH, HEIGHT, X, Y of the window.
geometry() {
  local shell
  shell=$(xdo getwindowgeometry --shell "$1") || fail "no geometry for window $1"
  eval "$(echo "$shell" | grep -E '^(WIDTH|HEIGHT|X|Y)=[0-9-]+$')"
}

# write_preferences PROGRAM FROM: the general settings file, with the relay folder of the check;
# a copy is kept to show at the end that the program left it alone.
write_preferences() {
  mkdir -p "$XDG_CONFIG_HOME/Kestrine"
  printf '<pFrom>%s</pFrom>\n<pRelayPath>file://%s/</pRelayPath>\n<pUpdateAtStartup>FALSE</pUpdateAtStartup>\n' \
    "$2" "$relay" >"$XDG_CONFIG_HOME/Kestrine/$1_Preferences.r10"
  cp "$XDG_CONFIG_HOME/Kestrine/$1_Preferences.r10" "$check_dir/preferences.before"
}

# type_relay_folder RELAY_PATH: in Pelorin's main window, File, Preferences opens the Settings
# window (its content 187 high); RELAY_PATH is typed over what the relay folder field holds
# (a click into it, Ctrl+A) and Save clicked. The general settings file must then hold it
# exactly as typed, beside the signature ($sender) and the update flag that write_preferences
# wrote; as saved, it is what quit_and_check compares the file with at the end.
type_relay_folder() {
  local file_menu settings settings_bar saved="$XDG_CONFIG_HOME/Kestrine/Pelorin_Preferences.r10"
  step "File, Preferences; type the relay folder into the Settings window, Save"
  focus "$main"
  xdo key alt+f
  file_menu=$(wait_other_window "$main" 5) || fail "Alt+F opened no menu"
  # The menu opens on Check for Updates ...; Down passes the separator to Preferences.
  xdo key Down Return
  settings=$(wait_main_window Settings 10) || fail "File, Preferences opened no Settings window"
  wait_window_gone "$file_menu" 5 || fail "the File menu stayed open"
  geometry "$settings"
  settings_bar=$((HEIGHT - 187))
  focus "$settings"
  click "$settings" $((132 + 185)) $((settings_bar + 86 + 25))
  xdo key ctrl+a
  type_text "$1"
  click "$settings" $((422 + 40)) $((settings_bar + 147 + 10))
  wait_window_gone "$settings" 5 || fail "the Settings window did not close on Save"
  only_main_window "$main" 3 || fail "a window besides the main window is open after Save"
  check_file "$saved" "<pFrom>$sender</pFrom>
<pRelayPath>$1</pRelayPath>
<pUpdateAtStartup>FALSE</pUpdateAtStartup>
"
  cp "$saved" "$check_dir/preferences.before"
  echo "Pelorin saved the relay folder as typed: $1"
}

# start_main_window BINARY TITLE WIDTH CONTENT_HEIGHT: starts the program and waits for its main
# window, which must be WIDTH wide with a menu bar above a content area CONTENT_HEIGHT high;
# sets main (its id) and bar (the menu bar's height) and gives it the keyboard focus.
start_main_window() {
  step "start $1"
  start_program "$1"
  main=$(wait_main_window "$2" 20) || fail "no visible window \"$2\" within 20 s"
  geometry "$main"
  bar=$((HEIGHT - $4))
  if [ "$WIDTH" -ne "$3" ] || [ "$bar" -le 0 ] || [ "$bar" -ge 80 ]; then
    fail "window is ${WIDTH}x$HEIGHT, expected $3 wide with a menu bar above $4"
  fi
  echo "window $main at $X,$Y, ${WIDTH}x$HEIGHT, menu bar $bar high"
  focus "$main"
}

# quit_and_check PROGRAM SCREEN_FORMAT: Ctrl+Q in the main window. The program must end well;
# its screen settings file must read SCREEN_FORMAT (printf) filled with the content height,
# width, left and top that the window had; its general settings file must be unchanged.
quit_and_check() {
  step "quit with Ctrl+Q"
  geometry "$main"
  focus "$main"
  xdo key ctrl+q
  wait_program_end 20
  # shellcheck disable=SC2059 # the format is the caller's
  check_file "$XDG_CONFIG_HOME/Kestrine/$1_Screen.r10" \
    "$(printf "$2" $((HEIGHT - bar)) "$WIDTH" "$X" "$Y")
"
  cmp -s "$check_dir/preferences.before" "$XDG_CONFIG_HOME/Kestrine/$1_Preferences.r10" ||
    fail "the general settings file changed"
  echo "$1 ended; $1_Screen.r10 holds its last geometry"
}

# check_file PATH EXPECTED_TEXT: the file holds exactly that text.
check_file() {
  [ -f "$1" ] || fail "$1 was not written"
  if ! cmp -s "$1" <(printf '%s' "$2"); then
    echo "$1 differs from what was expected:"
    diff <(printf '%s' "$2") "$1" || true
    fail "wrong content of $1"
  fi
}

# Set up the check's folders: settings in $check_dir/config, messages in $check_dir/relay.
# shellcheck disable=SC2034 # used by the check that sources this file
prefix=$1
check_dir=$2
relay="$check_dir/relay"
mkdir -p "$relay" "$check_dir/config" "$check_dir/runtime"
chmod 700 "$check_dir/runtime"
export XDG_CONFIG_HOME="$check_dir/config" XDG_RUNTIME_DIR="$check_dir/runtime"
# The real X server, not the offscreen platform that the unit tests use.
export QT_QPA_PLATFORM=xcb
unset QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE
# shellcheck disable=SC2034 # used by the check that sources this file
network_id=$(python3 "$e2e_dir/netid.py") || fail "this machine has no usable network interface"
