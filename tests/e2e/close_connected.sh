# Closing the window while connected: the port is closed before the process
# ends, and it ends with status 0.
source "$(dirname "$0")/lib.sh"
: "${TL_EXIT_CHECK:?}"

start_sim
write_prefs "{\"Port\":\"$SIM_PORT\"}"
start_monitor LD_PRELOAD="$TL_EXIT_CHECK" TL_EXIT_WATCH="$SIM_PORT" TL_EXIT_REPORT="$WORK/exit.txt"
wait_window
[ "$FIRST_TITLE" = "Monitor KOLT-4 (connected)" ] || fail "title '$FIRST_TITLE'"
holds_port() { for fd in /proc/"$MON_PID"/fd/*; do [ "$(readlink "$fd")" = "$SIM_PORT" ] && return 0; done; return 1; }
holds_port || fail "the monitor does not hold $SIM_PORT"
wait_until 5 sim_saw '55 53 ok' || fail "no keep-alive"
ok "connected, holding $SIM_PORT"

close_window
[ "$MON_STATUS" -eq 0 ] || fail "exit status $MON_STATUS"
ok "exit status 0"
[ -s "$WORK/exit.txt" ] || fail "no report from the end of the process"
grep -qx 'open none' "$WORK/exit.txt" || fail "still open at the end: $(cat "$WORK/exit.txt")"
ok "port closed before the end ($(head -n 1 "$WORK/exit.txt"))"
# The scan's lines were written at the start; ending at once loses none.
grep -Eq '^(Found port: |No serial ports found!$)' "$WORK/mon.out" || fail "standard output: $(cat "$WORK/mon.out")"
[ ! -s "$WORK/mon.err" ] || fail "standard error: $(cat "$WORK/mon.err")"
ok "the scan's lines on standard output, nothing on standard error"
