#!/usr/bin/env bash
# check-batch.sh PREFIX CHECK_DIR ROWS, inside an X server: the installed Quindle imports ROWS
# recipients from a CSV file (through Edit/Import and the file dialog, as check-quindle.sh
# does) and sends one message to all of them, while a relay elsewhere takes the files away as
# they come. Writes CHECK_DIR/expected.json, the [number, message] of every row, for that
# relay to check what it read. A client-side close_write,moved_to watcher runs along; what it
# heard is counted, not checked (the relay may take a file before its announce).
set -uo pipefail
source "$(dirname "$0")/../lib.sh"
rows=$3

sender='E2E Poll'
message='Poll [Name] <ok> & on'
write_preferences Quindle "$sender"
recipients="$check_dir/recipients.csv"
python3 - "$rows" "$recipients" "$check_dir/expected.json" "$message" <<'PY'
import json, sys
rows, csv_path, json_path, message = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
pairs = []
with open(csv_path, "w", encoding="ascii") as f:
    for i in range(rows):
        name, number = f"R{i}", f"0770{i:07d}"
        f.write(f"{name},{number}\n")
        pairs.append([number, message.replace("[Name]", name, 1)])
with open(json_path, "w", encoding="utf-8") as f:
    json.dump(pairs, f)
PY

start_main_window "$prefix/bin/quindle" Quindle 463 475
watch_relay

step "import the $rows rows: Edit, Import, Import from CSV, the file's path"
xdo key alt+e
edit_menu=$(wait_other_window "$main" 5) || fail "Alt+E opened no menu"
xdo key Right
import_menu=$(wait_other_window "$main" 5 "$edit_menu") || fail "Right opened no other menu"
xdo key Down Return
dialog=$(wait_main_window Open 10) || fail "no open-file dialog within 10 s"
wait_window_gone "$import_menu" 5 || fail "the Import menu stayed open"
open_in_file_dialog "$dialog" "$recipients"
only_main_window "$main" 3 || fail "a window besides the main window is open after the import"

type_message $((22 + 200)) $((65 + 50))

step "select every row, press Send, answer the summary box"
click_content $((22 + 200)) $((287 + 60))
xdo key ctrl+a
sent_at=$SECONDS
click_content $((363 + 40)) $((14 + 10))
summary=$(wait_other_window "$main" 90) || fail "no summary box within 90 s of Send"
echo "the summary came $((SECONDS - sent_at)) s after Send: $(xdo getwindowname "$summary")"
focus "$summary"
xdo key Return
wait_window_gone "$summary" 5 || fail "the summary box did not close on Return"
sleep 0.5
only_main_window "$main" 3 || fail "another box came up after the summary"

step "quit with Ctrl+Q"
focus "$main"
xdo key ctrl+q
wait_program_end 20
kill "$watcher_pid" 2>/dev/null
wait "$watcher_pid" 2>/dev/null
echo "the client's watcher heard $(grep -c '\.Xml$' "$check_dir/relay-events") reports of" \
  "$(grep '\.Xml$' "$check_dir/relay-events" | awk '{ print $2 }' | sort -u | wc -l) message file names"
finish
