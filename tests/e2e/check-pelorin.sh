#!/usr/bin/env bash
# check-pelorin.sh PREFIX CHECK_DIR, inside an X server: the installed Pelorin sends two
# messages typed into its real window (Send clicked, then Return in the number field), each of
# three lines broken by Shift+Return and by Return, both written as a line feed. Each message
# file is checked byte for byte and was reported by name to an inotifywait watcher of
# close_write and moved_to, and Quit writes the window-position file.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

sender='E2E Sender'
message='Hello & <e2e> "check" ok'
write_preferences Pelorin "$sender"

start_main_window "$prefix/bin/pelorin" Pelorin 552 299
watch_relay

step "type the number (a blank and a letter among the digits, which the field refuses)"
type_number_and_message '0770 0x900123'
step "Shift+Return, then Return, break the message's line as the user sees it"
xdo key shift+Return
type_text 'two'
xdo key Return
type_text 'three'
message+=$'\ntwo\nthree'

step "press Send"
click_content $((452 + 40)) $((24 + 10))
wait_message_files "$relay" 1 10

step "Return in the number field sends the shown text again"
click_content $((125 + 104)) $((28 + 10))
xdo key Return
wait_message_files "$relay" 2 10
only_main_window "$main" 3 || fail "a message box or other window came up while sending"

check_message_files 07700900123 "$message" 07700900123 "Message Sent ..."

check_watcher_heard_every_file

quit_and_check Pelorin \
  '<pWinHeight>%s</pWinHeight>\n<pWinWidth>%s</pWinWidth>\n<pWinLeft>%s</pWinLeft>\n<pWinTop>%s</pWinTop>\n<pWinTrans>0</pWinTrans>'
finish
