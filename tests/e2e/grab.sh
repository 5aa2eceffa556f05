# Another client grabs the X server for 20 s while the monitor samples every
# 2 s: the window can draw nothing meanwhile, but the link goes on, so the
# journal's readings keep their 2 s spacing through the grab.
source "$(dirname "$0")/lib.sh"
: "${TL_CLI:?}" "${TL_GRAB:?}"

GRAB_S=20
start_sim
write_prefs "{\"Port\":\"$SIM_PORT\",\"Sampling\":\"2\"}"
start_monitor
wait_window
[ "$FIRST_TITLE" = "Monitor KOLT-4 (connected)" ] || fail "title '$FIRST_TITLE'"
temps() { sim_rx_count '^rx 00 02 FF FF FF FF 54 '; }
wait_until 10 eval '[ "$(temps)" -ge 2 ]' || fail "no sampling: $(temps) temperature commands"
ok "connected, sampling every 2 s"

"$TL_GRAB" "$GRAB_S" >"$WORK/grab.out" 2>"$WORK/grab.err" &
MORE_PIDS=$!
MORE_LOGS="$WORK/grab.out $WORK/grab.err"
wait_until 5 grep -q '^grabbed ' "$WORK/grab.out" || fail "the server was not grabbed"
# Any other client waits now, as the monitor's drawing does.
held=0
timeout 1.5 xdotool getwindowname "$WIN" >/dev/null 2>&1 || held=$?
[ "$held" -eq 124 ] || fail "another client was answered during the grab (status $held)"
ok "X server grabbed: another client's request waits"
wait_until $((GRAB_S + 10)) grep -q '^released ' "$WORK/grab.out" || fail "the grab did not end"
grabbed=$(sed -n 's/^grabbed //p' "$WORK/grab.out")
released=$(sed -n 's/^released //p' "$WORK/grab.out")
ok "released after $(((released - grabbed) / 1000)) s"
wait_until 5 title_is "Monitor KOLT-4 (connected)" || fail "title '$(title)' after the grab"

# The journal's readings, as epoch milliseconds.
readings() {
  "$TL_CLI" trend --format csv >"$WORK/trend.csv" || return 1
  python3 - "$WORK/trend.csv" <<'PY'
import csv, datetime, sys
for r in csv.DictReader(open(sys.argv[1], newline="")):
    print(round(datetime.datetime.fromisoformat(r["time"]).timestamp() * 1000))
PY
}
# Two readings after the grab: whatever waited for the window has been written.
after_grab() { [ "$(readings | awk -v t="$released" '$1 > t' | wc -l)" -ge 2 ]; }
wait_until 10 after_grab || fail "no readings after the grab: $(cat "$WORK/trend.csv")"

readings >"$WORK/readings" || fail "tarnlink-cli trend failed"
python3 - "$WORK/readings" "$grabbed" "$released" <<'PY' || fail "the readings' spacing through the grab (journal: $WORK/trend.csv)"
import sys
times = [int(l) for l in open(sys.argv[1]) if l.strip()]
grabbed, released = int(sys.argv[2]), int(sys.argv[3])
during = [t for t in times if grabbed <= t <= released]
# From the last reading before the grab to the first after it.
span = [t for t in times if max([x for x in times if x < grabbed], default=grabbed) <= t
        <= min([x for x in times if x > released], default=released)]
gaps = [(b - a) / 1000 for a, b in zip(span, span[1:])]
print(f"  {len(during)} readings during the {(released - grabbed) / 1000:.1f} s grab; "
      f"gaps {min(gaps, default=0):.3f}..{max(gaps, default=0):.3f} s over {len(gaps)} gaps")
if len(during) < 8:
    sys.exit(f"only {len(during)} readings during the grab")
bad = [g for g in gaps if not 1 <= g <= 3]
if bad:
    sys.exit(f"gaps outside 1..3 s: {bad} (all: {gaps})")
PY
ok "the journal's readings kept their 2 s spacing through the grab"
