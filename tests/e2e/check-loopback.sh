#!/usr/bin/env bash
# check-loopback.sh PREFIX CHECK_DIR, inside an X server: Pelorin started in a network namespace
# of its own, which holds only the loopback interface, starts normally, sends a message with the
# loopback interface's identity and quits. Where no namespace can be made here, the check says
# so and passes without trying.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

if ! unshare -n true 2>/dev/null; then
  echo "skipped: unshare -n is not permitted here, so the loopback-only start is not tried"
  finish
  exit 0
fi
network_id=$(unshare -n python3 "$e2e_dir/netid.py") || fail "no interface in a new namespace"
echo "identity in a namespace with only lo: \"$network_id\""

sender='E2E Sender'
message='Sent with networking off'
write_preferences Pelorin "$sender"
# unshare runs the program in its place (same process), so its windows carry its pid; the
# X server is reached through its socket file, which a network namespace does not hide.
loopback_pelorin="$check_dir/pelorin"
printf '#!/bin/sh\nexec unshare -n "%s" "$@"\n' "$prefix/bin/pelorin" >"$loopback_pelorin"
chmod +x "$loopback_pelorin"
start_main_window "$loopback_pelorin" Pelorin 552 299
only_main_window "$main" 3 || fail "a message box or other window came up at start"

step "type the number and the message, press Send"
click "$main" $((125 + 104)) $((bar + 28 + 10))
type_text '07700900123'
click "$main" $((125 + 197)) $((bar + 82 + 45))
type_text "$message"
click "$main" $((452 + 40)) $((bar + 24 + 10))
wait_message_files "$relay" 1 10

step "check the message file"
python3 "$e2e_dir/relaycheck.py" "$relay" "$sender" "$network_id" 07700900123 "$message" ||
  fail "message file"

quit_and_check Pelorin \
  '<pWinHeight>%s</pWinHeight>\n<pWinWidth>%s</pWinWidth>\n<pWinLeft>%s</pWinLeft>\n<pWinTop>%s</pWinTop>\n<pWinTrans>0</pWinTrans>'
finish
