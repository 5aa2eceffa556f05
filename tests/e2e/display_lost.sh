# The X server ends under a connected window: the program closes the port and
# the journal as after a close, says so in one line on standard error and
# ends with status 1 (Xlib alone would end it at once, mid-write).
source "$(dirname "$0")/lib.sh"
: "${TL_EXIT_CHECK:?}" "${TL_CLI:?}"

# A server of the window's own, to be killed; the one the test runs on stays.
numfile="$WORK/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$numfile" >/dev/null 2>&1 &
XVFB_PID=$!
MORE_PIDS=$XVFB_PID
wait_until 10 test -s "$numfile" || fail "the window's Xvfb did not start"
export DISPLAY=":$(head -n 1 "$numfile")"

start_sim
write_prefs "{\"Port\":\"$SIM_PORT\"}"
start_monitor LD_PRELOAD="$TL_EXIT_CHECK" TL_EXIT_WATCH="$SIM_PORT" TL_EXIT_REPORT="$WORK/exit.txt"
wait_window
[ "$FIRST_TITLE" = "Monitor KOLT-4 (connected)" ] || fail "title '$FIRST_TITLE'"
wait_until 5 sim_saw '55 53 ok' || fail "no keep-alive"
ok "connected on $DISPLAY"

t0=$(now_ms)
kill -s KILL "$XVFB_PID"
wait "$XVFB_PID" 2>/dev/null || true
pid=$MON_PID
await_monitor_end "$t0" "after the X server ended"
ms=$MON_EXIT_MS status=$MON_STATUS
grep -qx 'open none' "$WORK/exit.txt" || fail "still open at the end: $(cat "$WORK/exit.txt")"
last=$("$TL_CLI" journal --kind link --format json | python3 -c '
import json, sys
pid, port = int(sys.argv[1]), sys.argv[2]
last = ""
for line in sys.stdin:
    r = json.loads(line)
    if r.get("pid") == pid and r.get("port") == port:
        last = r.get("event") or r.get("name") or ""
print(last)' "$pid" "$SIM_PORT")
[ "$last" = disconnected ] || fail "last link record '$last': $("$TL_CLI" journal)"
ok "port closed first, the journal ends with the disconnect"
[ "$status" -eq 1 ] || fail "exit status $status"
[ "$(wc -l <"$WORK/mon.err")" -eq 1 ] || fail "standard error: $(cat "$WORK/mon.err")"
grep -q 'display went away' "$WORK/mon.err" || fail "standard error: $(cat "$WORK/mon.err")"
ok "status 1 after $ms ms and one line: $(cat "$WORK/mon.err")"
