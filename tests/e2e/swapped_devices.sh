# Two KOLT-4 on USB without serial numbers (simulated, listed so through a
# preloaded port listing), one window on each. Both are pulled and come back
# with their paths swapped while the windows wait: neither window
# reconnects, neither device gets the other window's frames, and each window
# says why.
source "$(dirname "$0")/lib.sh"
: "${TL_USB_PORTS_LIB:?}"

L1="$WORK/ttyACM0" L2="$WORK/ttyACM1"
export TL_USB_PORTS="$L1:$L2"  # both listed as KOLT-4 on USB, no serial numbers
REFUSAL="Not reconnecting: 2 KOLT-4 without serial numbers are present; pick one"

# Device A through lib.sh, device B beside it.
start_sim --pty-link "$L1"
mkfifo "$WORK/simb.in"
"$TL_SIM" --pty-link "$L2" <"$WORK/simb.in" >"$WORK/simb.out" 2>"$WORK/simb.err" {SIM_FD}>&- &
MORE_PIDS=$!
exec {SIMB_FD}>"$WORK/simb.in"
MORE_LOGS="$WORK/simb.out $WORK/mon2.out $WORK/mon2.err"
wait_until 5 test -s "$WORK/simb.out" || fail "the second simulator printed no port"
simb_cmd() { echo "$*" >&"$SIMB_FD"; }
rx_a() { grep -c '^rx ' "$WORK/sim.out" || true; }
rx_b() { grep -c '^rx ' "$WORK/simb.out" || true; }

# Window 1 on A, window 2 on B, each with its own preferences.
MON_ARGS=(--port "$L1")
start_monitor LD_PRELOAD="$TL_USB_PORTS_LIB"
wait_window
W1=$WIN
XDG_CONFIG_HOME="$WORK/config2" XDG_STATE_HOME="$WORK/state2" LD_PRELOAD="$TL_USB_PORTS_LIB" \
  "$TL_MONITOR" --port "$L2" >"$WORK/mon2.out" 2>"$WORK/mon2.err" {SIM_FD}>&- {SIMB_FD}>&- &
MON2_PID=$!
MORE_PIDS="$MORE_PIDS $MON2_PID"
W2=""
wait_until 10 eval 'W2=$(xdotool search --all --onlyvisible --pid "$MON2_PID" --name "^Monitor KOLT-4" 2>/dev/null | head -n 1); [ -n "$W2" ]' ||
  fail "no second window"
title_of() { xdotool getwindowname "$1" 2>/dev/null || true; }
connected_both() { [ "$(title_of "$W1")" = "Monitor KOLT-4 (connected)" ] && [ "$(title_of "$W2")" = "Monitor KOLT-4 (connected)" ]; }
wait_until 10 connected_both || fail "not both connected: '$(title_of "$W1")', '$(title_of "$W2")'"
wait_until 5 eval '[ "$(rx_a)" -ge 1 ] && [ "$(rx_b)" -ge 1 ]' || fail "no keep-alive reached both devices"
ok "two windows, each connected to its own KOLT-4 without a serial number"

# Both pulled; each window waits for its own.
sim_cmd hangup
simb_cmd hangup
waiting_both() {
  grep -qxF "Waiting for $L1 to return" "$WORK/mon.out" && grep -qxF "Waiting for $L2 to return" "$WORK/mon2.out"
}
wait_until 5 waiting_both || fail "the windows do not wait: $(tail -3 "$WORK/mon.out"; tail -3 "$WORK/mon2.out")"

# Both back at once with their paths swapped: each comes back behind a link
# of its own, then both links are renamed into place together.
sim_cmd return link "$WORK/back-a"
simb_cmd return link "$WORK/back-b"
wait_until 5 eval 'grep -q "^return /dev/" "$WORK/sim.out" && grep -q "^return /dev/" "$WORK/simb.out"' ||
  fail "the simulators did not return"
before_a=$(rx_a) before_b=$(rx_b)
python3 - "$(readlink "$WORK/back-b")" "$L1" "$(readlink "$WORK/back-a")" "$L2" <<'PY'
import os, sys
b_pty, l1, a_pty, l2 = sys.argv[1:]
os.symlink(b_pty, l1 + ".new")
os.symlink(a_pty, l2 + ".new")
os.rename(l1 + ".new", l1)
os.rename(l2 + ".new", l2)
PY
refused_both() { grep -qxF "$REFUSAL" "$WORK/mon.out" && grep -qxF "$REFUSAL" "$WORK/mon2.out"; }
wait_until 5 refused_both || fail "no refusal line: $(tail -3 "$WORK/mon.out"; tail -3 "$WORK/mon2.out")"
ok "each window says: $REFUSAL"

# Three keep-alive periods later: still waiting, nothing sent to either device.
sleep 3.5
for w in "$W1" "$W2"; do
  [ "$(title_of "$w")" = "Monitor KOLT-4 (not connected)" ] || fail "a window reconnected: '$(title_of "$w")'"
done
! grep -q '^Reconnected' "$WORK/mon.out" "$WORK/mon2.out" || fail "a window reconnected: $(grep -h '^Reconnected' "$WORK/mon.out" "$WORK/mon2.out")"
[ "$(rx_a)" -eq "$before_a" ] && [ "$(rx_b)" -eq "$before_b" ] ||
  fail "a device received frames after the swap: A $before_a -> $(rx_a), B $before_b -> $(rx_b)"
ok "3.5 s after the swap: neither window reconnected, no frame reached either device"
