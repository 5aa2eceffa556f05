# The trend in the real window: a simulated temperature ramp sampled every
# 2 s for a minute, a reset test run during it (then ✓ again); the trend view
# shows the rising curve with the reset test's marker line, read back from a
# screenshot; Ctrl+S writes a PNG and a CSV into the Pictures folder that hold
# every reading of the journal with its time; Esc brings the replies back.
source "$(dirname "$0")/lib.sh"
: "${TL_CLI:?}"
export HOME="$WORK/home"
mkdir -p "$HOME/Bilder"
# The desktop's Pictures folder, as xdg-user-dirs writes it.
mkdir -p "$XDG_CONFIG_HOME"
echo 'XDG_PICTURES_DIR="$HOME/Bilder"' >"$XDG_CONFIG_HOME/user-dirs.dirs"
PICTURES="$HOME/Bilder"

# 25.1 °C rising to 55.1 °C over 80 s.
start_sim --ramp 2981:3281:80
write_prefs "{\"Port\":\"$SIM_PORT\",\"Sampling\":\"2\"}"
start_monitor
wait_window
[ "$FIRST_TITLE" = "Monitor KOLT-4 (connected)" ] || fail "title '$FIRST_TITLE'"
probe --placeholder "$SIM_PORT" --columns 28
T0=$SECONDS

temps() { sim_rx_count '^rx 00 02 FF FF FF FF 54 '; }
wait_until 5 eval '[ "$(temps)" -ge 1 ]' || fail "no temperature command at the start"
ok "sampling from the start, at the remembered interval"

sleep 25
menu RESET_TEST
wait_until 5 title_is "Monitor KOLT-4 (not connected)" || fail "title '$(title)' after the reset test"
click "$TL_CONNECT_X" "$TL_CONNECT_Y"
wait_until 5 title_is "Monitor KOLT-4 (connected)" || fail "not reconnected: title '$(title)'"
ok "reset test sent, connected again"

# A minute and 2 s since the connection, to the second.
WAIT_STEP=1 wait_until 62 eval '[ $((SECONDS - T0)) -ge 62 ]' || fail "62 s since the connection never came"
n=$(temps)
# A minute at 2 s is 31 commands; the reconnection sends one at once.
[ "$n" -ge 29 ] && [ "$n" -le 36 ] || fail "$n temperature commands in a minute"
ok "$n temperature commands in $((SECONDS - T0)) s"

menu TEMPERATURE_TREND
xdotool mousemove --window "$WIN" 1 1  # no pointer reading over the chart
sleep 1
f=$(shot)
[ -n "${TL_KEEP_SHOT:-}" ] && cp "$f" "$TL_KEEP_SHOT"  # to look at it afterwards
# The chart takes the panel's rows across the window. The curve is drawn in
# the text colour; below the summary line nothing else in the chart is. Per
# column, the curve's height; then it must rise.
window_size
python3 - "$f" "$TL_GRID_LEFT" "$TL_GRID_TOP" $((WIN_W - TL_GRID_LEFT)) "$TL_GRID_H" <<'PY' || fail "the trend's curve (kept: $f)"
import subprocess, sys
f, gx, gy, gw, gh = sys.argv[1], *map(int, sys.argv[2:])
out = subprocess.run(["convert", f, "-crop", f"{gw}x{gh}+{gx}+{gy}", "+repage", "-depth", "8", "rgb:-"],
                     capture_output=True, check=True).stdout
px = lambda x, y: out[3 * (y * gw + x): 3 * (y * gw + x) + 3]
top = 30  # the last/min/max line
cols = {}
dimcols = []
for x in range(gw):
    ys = [y for y in range(top, gh) if max(px(x, y)) < 0x50]
    if ys:
        cols[x] = sum(ys) / len(ys)
    run = sum(1 for y in range(top, gh) if all(abs(c - 0x88) < 0x18 for c in px(x, y)))
    dimcols.append(run)
xs = sorted(cols)
if len(xs) < gw // 3:
    sys.exit(f"curve in {len(xs)} columns of {gw}")
fifth = max(1, len(xs) // 5)
left = sum(cols[x] for x in xs[:fifth]) / fifth
right = sum(cols[x] for x in xs[-fifth:]) / fifth
print(f"  curve over columns {xs[0]}..{xs[-1]}: y {left:.0f} at the left, {right:.0f} at the right")
if not left - right > gh / 4:
    sys.exit("the curve does not rise left to right")
# Falls back nowhere by more than a few pixels.
worst = max(cols[b] - cols[a] for a, b in zip(xs, xs[1:]))
if worst > 4:
    sys.exit(f"the curve drops by {worst:.0f} px somewhere")
# Marker lines: dim columns across most of the plot, right of the value axis.
tall = [x for x, n in enumerate(dimcols) if n > (gh - top) / 2]
axis = tall[0] if tall else None
markers = [x for x in tall if axis is not None and x > axis + 3 and xs[0] < x < xs[-1]]
print(f"  value axis at {axis}, marker lines at {markers}")
if not markers:
    sys.exit("no marker line inside the curve's span")
PY
ok "the trend view shows the rising curve with the reset test's marker"

key() { xdotool key --delay 50 "$@"; }
sent_before=$(temps)
key ctrl+s
wait_until 10 grep -q '^Trend readings saved: ' "$WORK/mon.out" || fail "no export: $(cat "$WORK/mon.out")"
png=$(sed -n 's/^Trend chart saved: //p' "$WORK/mon.out")
csv=$(sed -n 's/^Trend readings saved: //p' "$WORK/mon.out")
[ "$(dirname "$png")" = "$PICTURES" ] && [ "$(dirname "$csv")" = "$PICTURES" ] || fail "saved at $png and $csv"
[ "${png%.png}" = "${csv%.csv}" ] || fail "not one base name: $png, $csv"
identify "$png" >/dev/null || fail "$png is no image"
ok "Ctrl+S wrote $(basename "$png") and $(basename "$csv") into the Pictures folder"

# Every reading of the journal up to the export is in the CSV with its time,
# and nothing else. Sampling goes on meanwhile, so the journal read afterwards
# may hold newer readings; it is read until it holds the export's last one.
journal_has_last() {
  "$TL_CLI" trend --format csv >"$WORK/journal-trend.csv" || return 1
  grep -qF "$(tail -n 1 "$csv")" "$WORK/journal-trend.csv"
}
wait_until 10 journal_has_last || fail "the journal lacks the export's last reading: $(tail -n 1 "$csv")"
python3 - "$csv" "$WORK/journal-trend.csv" "$sent_before" <<'PY' || fail "the CSV against the journal"
import csv, sys
mine = list(csv.DictReader(open(sys.argv[1], newline="")))
journal = list(csv.DictReader(open(sys.argv[2], newline="")))
sent = int(sys.argv[3])
key = lambda r: (r["time"], r["celsius"])
if mine:
    journal = [r for r in journal if r["time"] <= mine[-1]["time"]]
if [key(r) for r in mine] != [key(r) for r in journal]:
    sys.exit(f"{len(mine)} rows exported, {len(journal)} in the journal; first differences: "
             f"{[k for k in map(key, mine) if k not in set(map(key, journal))][:3]} / "
             f"{[k for k in map(key, journal) if k not in set(map(key, mine))][:3]}")
if len(mine) < sent - 2:
    sys.exit(f"{len(mine)} readings for {sent} commands")
values = [float(r["celsius"]) for r in mine]
if values != sorted(values) or values[-1] - values[0] < 15:
    sys.exit(f"the readings do not rise: {values}")
print(f"  {len(mine)} readings from {mine[0]['time']} ({values[0]}) to {mine[-1]['time']} ({values[-1]})")
PY
ok "the CSV holds every reading of the journal with its time"

key Escape
wait_until 5 panel_has ': *[0-9]+\.[0-9] *C' || fail "Esc did not bring the replies back: $(panel_text)"
ok "Esc shows the replies again"
