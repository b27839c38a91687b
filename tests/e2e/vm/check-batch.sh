#!/usr/bin/env bash
# check-batch.sh PREFIX CHECK_DIR ROWS, inside an X server: the installed Quindle imports ROWS
# recipients from a CSV file (through Edit/Import and the file dialog, as check-quindle.sh
# does) and sends one message to all of them, while a relay elsewhere takes the files away as
# they come. Writes CHECK_DIR/sent.json, what every row is sent (lib.sh's batch_recipients), for
# that relay to check what it read. A client-side close_write,moved_to watcher runs along; what it
# heard is counted, not checked (the relay may take a file before its announce).
set -uo pipefail
source "$(dirname "$0")/../lib.sh"
rows=$3

sender='E2E Poll'
message='Poll [Name] <ok> & on'
write_preferences Quindle "$sender"
batch_recipients "$rows" R 0770

start_main_window "$prefix/bin/quindle" Quindle 463 475
watch_relay

import_recipients

type_message $((22 + 200)) $((65 + 50))

send_to_every_row 90
answer_summary

step "quit with Ctrl+Q"
focus "$main"
xdo key ctrl+q
wait_program_end 20
kill "$watcher_pid" 2>/dev/null
wait "$watcher_pid" 2>/dev/null
echo "the client's watcher heard $(grep -c '\.Xml$' "$check_dir/relay-events") reports of" \
  "$(grep '\.Xml$' "$check_dir/relay-events" | awk '{ print $2 }' | sort -u | wc -l) message file names"
finish
