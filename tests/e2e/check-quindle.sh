#!/usr/bin/env bash
# check-quindle.sh PREFIX CHECK_DIR, inside an X server: the installed Quindle imports a CSV
# file through Edit/Import in its menu bar and the real file dialog, sends a message with
# "[Name]" to all rows, and each message file is checked byte for byte and was reported by name
# to an inotifywait watcher of close_write and moved_to; Quit writes the window-position file.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

sender='E2E Batch'
message='Hi [Name], 5 & <b> [Name]'
write_preferences Quindle "$sender"
# Recipients, read as Mac Roman: byte 8A is "ä". "Cy" has a one-character number, which is
# skipped without a message; the empty name takes the placeholder away.
recipients="$check_dir/recipients.csv"
printf 'Ann,0123\nBob,0456,extra\nCy,7\n,0789\nDee,+44 7700 900123\nS\x8Ara,0999\n' >"$recipients"

# The content area is 463 x 475 at first.
start_main_window "$prefix/bin/quindle" Quindle 463 475
watch_relay

step "Alt+E opens Edit, Right moves to Import, Down and Return choose Import from CSV"
xdo key alt+e
edit_menu=$(wait_other_window "$main" 5) || fail "Alt+E opened no menu"
xdo key Right
import_menu=$(wait_other_window "$main" 5 "$edit_menu") || fail "Right opened no other menu"
wait_window_gone "$edit_menu" 5 || fail "the Edit menu stayed open beside the next menu"
# Import holds two items, Edit eight: the menu open now must be the short one.
geometry "$import_menu"
[ "$HEIGHT" -lt 80 ] || fail "the menu right of Edit is ${HEIGHT} high, not a two-item menu"
xdo key Down Return
dialog=$(wait_main_window Open 10) || fail "no open-file dialog within 10 s"
wait_window_gone "$import_menu" 5 || fail "the Import menu stayed open"

step "type the file's path into the dialog's name field"
open_in_file_dialog "$dialog" "$recipients"
only_main_window "$main" 3 || fail "a window besides the main window is open after the import"

type_message $((22 + 200)) $((65 + 50))

send_to_every_row 15
# The summary comes after the last row, so every file is there now.
wait_message_files "$relay" 5 1
answer_summary

check_message_files \
  0123 'Hi Ann, 5 & <b> [Name]' \
  0456 'Hi Bob, 5 & <b> [Name]' \
  0789 'Hi , 5 & <b> [Name]' \
  '+44 7700 900123' 'Hi Dee, 5 & <b> [Name]' \
  0999 'Hi Sära, 5 & <b> [Name]'

check_watcher_heard_every_file

quit_and_check Quindle \
  '<pWinHeight>%s</pWinHeight>\n<pWinWidth>%s</pWinWidth>\n<pWinLeft>%s</pWinLeft>\n<pWinTop>%s</pWinTop>'
finish
