#!/usr/bin/env bash
# check-pelorin.sh PREFIX CHECK_DIR, inside an X server: the installed Pelorin sends two
# messages typed into its real window (Send clicked, then Return in the number field), each
# message file is checked byte for byte, and Quit writes the window-position file.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

sender='E2E Sender'
message='Hello & <e2e> "check" ok'
write_preferences Pelorin "$sender"
cp "$XDG_CONFIG_HOME/Kestrine/Pelorin_Preferences.r10" "$check_dir/preferences.before"

step "start $prefix/bin/pelorin"
start_program "$prefix/bin/pelorin"
main=$(wait_main_window Pelorin 20) || fail "no visible window \"Pelorin\" within 20 s"
geometry "$main"
# The content area starts below the menu bar; the window is the menu bar plus 552 x 299.
bar=$((HEIGHT - 299))
if [ "$WIDTH" -ne 552 ] || [ "$bar" -le 0 ] || [ "$bar" -ge 80 ]; then
  fail "window is ${WIDTH}x$HEIGHT, expected 552 wide with a menu bar above 299"
fi
echo "window $main at $X,$Y, ${WIDTH}x$HEIGHT, menu bar $bar high"
focus "$main"

step "type the number (a blank and a letter among the digits, which the field refuses)"
click "$main" $((125 + 104)) $((bar + 28 + 10))
type_text '0770 0x900123'

step "type the message"
click "$main" $((125 + 197)) $((bar + 82 + 45))
type_text "$message"

step "press Send"
click "$main" $((452 + 40)) $((bar + 24 + 10))
wait_message_files "$relay" 1 10

step "Return in the number field sends the shown text again"
click "$main" $((125 + 104)) $((bar + 28 + 10))
xdo key Return
wait_message_files "$relay" 2 10
only_main_window "$main" 3 || fail "a message box or other window came up while sending"

step "check the message files"
python3 "$e2e_dir/relaycheck.py" "$relay" "$sender" "$network_id" \
  07700900123 "$message" 07700900123 "Message Sent ..." || fail "message files"

step "quit with Ctrl+Q"
geometry "$main"
focus "$main"
xdo key ctrl+q
wait_program_end 20
check_file "$XDG_CONFIG_HOME/Kestrine/Pelorin_Screen.r10" \
  "$(printf '<pWinHeight>299</pWinHeight>\n<pWinWidth>552</pWinWidth>\n<pWinLeft>%s</pWinLeft>\n<pWinTop>%s</pWinTop>\n<pWinTrans>0</pWinTrans>' "$X" "$Y")
"
cmp -s "$check_dir/preferences.before" "$XDG_CONFIG_HOME/Kestrine/Pelorin_Preferences.r10" ||
  fail "the general settings file changed"
echo "pelorin ended; Pelorin_Screen.r10 holds its last geometry"
finish
