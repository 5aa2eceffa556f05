# A session in the real window against the simulator, then its journal: the
# temperature, the log, a damaged frame, the device pulled and returned, a
# reset test; `tarnlink-cli journal --format csv` read with Python's csv
# module holds every step with its time; PageUp steps the panel back through
# the same replies, with the dim line saying which; Ctrl+C puts the shown
# text on the clipboard (read back with xclip); End returns to the latest.
# The window run again with --no-journal leaves no record.
source "$(dirname "$0")/lib.sh"
: "${TL_CLI:?}"
command -v xclip >/dev/null || fail "xclip is missing (scripts/setup installs it)"

LINK="$WORK/kolt4"
start_sim --pty-link "$LINK"
sim_cmd "event reset"
write_prefs "{\"Port\":\"$LINK\"}"
start_monitor
wait_window
[ "$FIRST_TITLE" = "Monitor KOLT-4 (connected)" ] || fail "title '$FIRST_TITLE'"
probe --placeholder "$LINK"

menu TEMPERATURE
wait_until 5 panel_has ': *25\.1 *C' || fail "panel: $(panel_text)"
ok "temperature shown"
probe --placeholder "$LINK" --columns 28  # the panel is wider now, which may move the menu
menu SHOW_LOG
wait_until 5 panel_has ': *Reset' || fail "panel: $(panel_text)"
ok "log shown"

# A stop timer's answer with its checksum off by one (51 is right).
sim_cmd "send C0 00 02 FF FF FF FF 53 52 C0"
# A hang-up discards what the port has not read yet: pull the device only once
# the window has taken the frame (its record is written).
damaged_recorded() { grep -qs '"damaged-frame"' "$XDG_STATE_HOME"/tarnlink/journal/*.jsonl; }
wait_until 5 damaged_recorded || fail "the damaged frame was not recorded"
sim_cmd hangup
wait_until 5 title_is "Monitor KOLT-4 (not connected)" || fail "title '$(title)' after the pull"
sim_cmd return
wait_until 5 title_is "Monitor KOLT-4 (connected)" || fail "not reconnected: title '$(title)'"
ok "pulled and returned"
menu RESET_TEST
wait_until 5 title_is "Monitor KOLT-4 (not connected)" || fail "title '$(title)' after the reset test"
ok "reset test sent, disconnected"

# The journal as a spreadsheet would read it.
csv="$WORK/journal.csv"
wait_until 5 eval '"$TL_CLI" journal --kind link --format csv | grep -q "after the reset test"' ||
  fail "no disconnect record: $("$TL_CLI" journal)"
# The reset's answer, when read before the port closed, is recorded just after.
records() { "$TL_CLI" journal --format json | wc -l; }
settled() { local before; before=$(records); sleep 0.3; [ "$(records)" = "$before" ]; }
wait_until 5 settled || fail "the journal kept growing: $("$TL_CLI" journal)"
"$TL_CLI" journal --format csv >"$csv" || fail "tarnlink-cli journal ended with $?"
python3 - "$csv" <<'PY' || fail "the journal as CSV: $(cat "$csv")"
import csv, re, sys
rows = [r for r in csv.DictReader(open(sys.argv[1], newline="")) if r["program"] == "tarnlink"]
want = [("link", "connected"), ("sent", "temp"), ("reply", "temp"), ("sent", "log"), ("reply", "log"),
        ("link", "damaged-frame"), ("link", "lost"), ("link", "waiting"), ("link", "reconnected"),
        ("sent", "reset"), ("link", "disconnected")]
got = [(r["kind"], r["name"]) for r in rows]
i = 0
for step in got:
    if i < len(want) and step == want[i]:
        i += 1
if i < len(want):
    sys.exit(f"missing {want[i]} after {want[:i]}; got {got}")
for r in rows:
    if not re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d", r["time"]):
        sys.exit(f"time {r['time']!r}")
    print(f"  {r['time'][11:23]}  {r['kind']:5}  {r['name']:15} {r['celsius']:5} {r['text'].splitlines()[0] if r['text'] else ''}")
temp = next(r for r in rows if r["kind"] == "reply" and r["name"] == "temp")
if temp["celsius"] != "25.1" or "25.1 C" not in temp["text"]:
    sys.exit(f"temperature row {temp}")
if next(r for r in rows if r["name"] == "damaged-frame")["frame"] != "0002ffffffff5352":
    sys.exit("damaged frame's bytes")
# The replies the panel showed, newest first: what PageUp steps back through.
with open(sys.argv[1] + ".shown", "w") as f:
    for r in reversed([r for r in rows if r["kind"] == "reply" and r["text"]]):
        f.write(r["text"].splitlines()[0] + "\n")
PY
ok "the journal as CSV holds every step, each with its time"
[ -n "${TL_SHOW_OUT:-}" ] && cp "$csv" "$TL_SHOW_OUT/journal.csv"

# PageUp steps back through the same replies, newest first. The panel says
# the reset test was sent, which no reply says: the first step back shows the
# latest reply then. Where the test's answer was read before the port closed,
# the panel shows that answer, the latest reply itself.
xdotool windowfocus --sync "$WIN"
mapfile -t shown <"$csv.shown"
total=${#shown[@]}
squashed() { ocr_squash "$(panel_text)"; }
first=1
[[ "$(squashed)" == *"$(ocr_squash "Reset test sent")"* ]] && first=0 && ok "the panel says the reset test was sent"
for ((i = first; i < total; i++)); do
  xdotool key Prior
  want=$(ocr_squash "${shown[$i]}")
  wait_until 5 eval '[[ "$(squashed)" == *"$want"* ]]' || fail "PageUp $i: want '${shown[$i]}', panel: $(panel_text)"
  n=$((i + 1 - first))  # steps back from the latest
  wait_until 5 eval '[[ "$(squashed)" == *"$(ocr_squash "$n back")"*"Endforthe1atest"* ]]' ||
    fail "no line '$n back ... End for the latest': $(panel_text)"
  ok "PageUp $i: '${shown[$i]}', '$n back' below"
done

[ -n "${TL_SHOW_OUT:-}" ] && cp "$(shot)" "$TL_SHOW_OUT/history.png"

xdotool key ctrl+c
clip() { xclip -o -selection clipboard 2>/dev/null || true; }
wait_until 5 eval '[ "$(clip | head -n 1)" = "${shown[$((total - 1))]}" ]' || fail "clipboard '$(clip)'"
ok "Ctrl+C copied '$(clip | head -n 1)'"

xdotool key End
latest=$(ocr_squash "${shown[0]}")
[ "$first" = 0 ] && latest=$(ocr_squash "Reset test sent")
wait_until 5 eval '[[ "$(squashed)" == *"$latest"* ]]' || fail "End: panel $(panel_text)"
panel_has 'End for the latest' && fail "End left the line: $(panel_text)"
ok "End: the latest again, no line"

# Then the same window with --no-journal: a run that records nothing.
close_window
[ "$MON_STATUS" -eq 0 ] || fail "the monitor ended with $MON_STATUS"
before=$(records)
"$TL_MONITOR" --no-journal >"$WORK/mon.out" 2>"$WORK/mon.err" &
MON_PID=$!
wait_window
[ "$FIRST_TITLE" = "Monitor KOLT-4 (connected)" ] || fail "--no-journal: title '$FIRST_TITLE'"
probe --placeholder "$LINK"
menu TEMPERATURE
xdotool mousemove --window "$WIN" 1 1  # no tooltip over the panel
wait_until 5 panel_has ': *25\.1 *C' || fail "--no-journal: panel $(panel_text)"
close_window
[ "$(records)" = "$before" ] || fail "--no-journal recorded: $("$TL_CLI" journal --since 10s)"
ok "--no-journal: a session that left no record"
