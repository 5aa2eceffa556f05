# The window as a screen reader sees it over AT-SPI, driven through the
# accessibility tree alone (a11y_reader.py): roles, names and states; the
# toggle disconnects and connects (name-changed of the window each time);
# "+" and "Temperature" bring the reply, announced by a text-changed event,
# the same line tarnlink-cli prints for it; Tab moves focus events through
# the controls; closed, it leaves no socket behind. Then the "Cannot connect"
# alert and its OK.
source "$(dirname "$0")/a11y_lib.sh"

a11y_bus on
start_sim
write_prefs "{\"Port\":\"$SIM_PORT\"}"
start_monitor
wait_window
"${READER[@]}" connected "$WORK/sim.in" "$WIN" | tee "$WORK/reader.out" || fail "as a screen reader sees it"
grep -q '^ok: disconnected again' "$WORK/reader.out" || fail "the reader did not finish"

# The same reply through tarnlink-cli: the line after the time stamp agrees.
line=$(sed -n 's/^PANEL //p' "$WORK/reader.out" | head -n 1)
sim_cmd "temp 2981"
cli=$("$TL_CLI" --port "$SIM_PORT" --no-journal temp | head -n 1)
[[ "$line" =~ ^$DATE_RE(.*)$ ]] || fail "panel line '$line'"
want=${BASH_REMATCH[1]}
[[ "$cli" =~ ^$DATE_RE(.*)$ ]] || fail "tarnlink-cli line '$cli'"
[ "${BASH_REMATCH[1]}" = "$want" ] || fail "panel '$line', tarnlink-cli '$cli'"
ok "the panel's line and tarnlink-cli's agree: '$want'"

# Closed, it leaves the bus with nothing behind: no socket of its own in the
# runtime folder (the program ends without running exit handlers).
ls "$XDG_RUNTIME_DIR" | grep -q '^at-spi2-' || fail "the bridge's socket never showed in $XDG_RUNTIME_DIR"
close_window
[ "$MON_STATUS" -eq 0 ] || fail "exit status $MON_STATUS"
left=$(ls "$XDG_RUNTIME_DIR" | grep '^at-spi2-' || true)
[ -z "$left" ] || fail "left in $XDG_RUNTIME_DIR: $left"
ok "closed within ${MON_EXIT_MS} ms, its socket gone"
write_prefs "{\"Port\":\"$WORK/ttyKOLT4\"}"  # remembered, but gone
start_monitor
wait_window
"${READER[@]}" dialog || fail "the dialog as a screen reader sees it"
