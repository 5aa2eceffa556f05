#!/usr/bin/env bash
# The trend chart in a real window under Xvfb (tk_widgets --chart), driven
# with xdotool through the event loop: the wheel zooms around the pointer, a
# drag pans, Home shows everything, the curve rises left to right with its
# gap left empty, and Ctrl+S saves a PNG of the chart's size under a caption
# line that shows the same rising curve.
#
#   chart_gui_test.sh TK_WIDGETS OUT_DIR
set -euo pipefail

log_name=chart
source "$(cd "$(dirname "$0")" && pwd)/gui_lib.sh"
saved="$out/saved.png"
rm -f "$saved"

# Waits (at most 10 s) until the shown span is FROM..TO within 0.05 s; prints it.
span_is() {
  line=$(grep -E '^span ' "$log" | tail -1 || true)
  awk -v l="$line" -v f="$1" -v t="$2" \
    'BEGIN { split(l, a, " "); d1 = a[2] - f; d2 = a[3] - t; exit !(d1 * d1 < 0.0025 && d2 * d2 < 0.0025) }'
}
wait_span() {
  local want_from=$1 want_to=$2 line=""
  wait_until 10 span_is "$want_from" "$want_to" && { echo "$line"; return 0; }
  echo "timed out waiting for span $want_from $want_to, last '$line'" >&2
  return 1
}

# The topmost pixel of the curve (darker than the labels and gridlines) in
# column x of an image between rows y0 and y1; -1 for none.
ink_top() {
  local img=$1 x=$2 y0=$3 y1=$4
  # Lines of "X,Y: (R,G,B...)"; awk reads them all, so convert never meets a closed pipe.
  convert "$img" -crop "1x$((y1 - y0))+$x+$y0" +repage -type TrueColor -depth 8 txt:- |
    awk -F'[,:() ]+' -v y0="$y0" 'NR > 1 && !found && $3 < 96 && $4 < 96 && $5 < 96 { top = $2 + y0; found = 1 }
                                  END { print found ? top : -1 }'
}

# ---------------------------------------------------------------- start
"$exe" --chart "$saved" >"$log" 2>&1 &
pid=$!
wait_for '^ready' 'ready' >/dev/null
read -r _ _ CX CY CW CH <<<"$(grep '^widget chart ' "$log")"
read -r _ PX PY PW PH <<<"$(grep '^plot ' "$log")"
wid=$(timeout 10 xdotool search --sync --name '^Toolkit chart$' | sed -n 1p)
eval "$(xdotool getwindowgeometry --shell "$wid")"  # X Y WIDTH HEIGHT
WX=$X WY=$Y
move() { xdotool mousemove $((WX + $1)) $((WY + $2)); }
wait_span 0 600 >/dev/null && pass "everything shown at the start: 0..600 s" || fail "start"

# ---------------------------------------------------------------- wheel
# A quarter into the plot: 150 s stays under the pointer, the span 0.8 as wide.
qx=$((PX + PW / 4)) my=$((PY + PH / 2))
under=$(awk -v x="$qx" -v px="$PX" -v pw="$PW" 'BEGIN { printf "%.2f", (x - px) / pw * 600 }')
move "$qx" "$my"
xdotool click 4
read -r want_from want_to <<<"$(awk -v u="$under" 'BEGIN { printf "%.4f %.4f", u * 0.2, u * 0.2 + 480 }')"
line=$(wait_span "$want_from" "$want_to") && pass "the wheel zooms in around the pointer at $under s ($line)" ||
  fail "wheel"


# ---------------------------------------------------------------- drag
# Pressed, moved 40 pixels left, released: later readings come in.
read -r _ from to <<<"$(grep '^span ' "$log" | tail -1)"
cx=$((PX + PW / 2))
move "$cx" "$my"
xdotool mousedown 1
sleep 0.1
move $((cx - 20)) "$my"
sleep 0.1
move $((cx - 40)) "$my"
sleep 0.1
xdotool mouseup 1
read -r want_from want_to <<<"$(awk -v f="$from" -v t="$to" -v pw="$PW" \
  'BEGIN { d = 40 * (t - f) / pw; printf "%.4f %.4f", f + d, t + d }')"
line=$(wait_span "$want_from" "$want_to") && pass "a drag pans by its 40 pixels ($line)" || fail "drag"

# ---------------------------------------------------------------- Home
xdotool key Home
wait_span 0 600 >/dev/null && pass "Home shows everything again" || fail "Home"

# ---------------------------------------------------------------- the curve
xdotool mousemove 0 0  # off the window: no reading under the pointer
sleep 0.5
import -window "$wid" "$out/chart.png"
left=$(ink_top "$out/chart.png" $((PX + PW / 10)) "$PY" $((PY + PH)))
right=$(ink_top "$out/chart.png" $((PX + PW * 9 / 10)) "$PY" $((PY + PH)))
gap=$(ink_top "$out/chart.png" $((PX + PW * 155 / 300)) "$PY" $((PY + PH)))
[ "$left" -gt 0 ] && [ "$right" -gt 0 ] && [ "$right" -lt "$left" ] &&
  pass "the curve rises left to right (row $left at 10 %, $right at 90 %)" ||
  fail "the curve does not rise: row $left at 10 %, $right at 90 %"
[ "$gap" = -1 ] && pass "nothing drawn where readings are missing" || fail "ink in the gap at row $gap"

# ---------------------------------------------------------------- Ctrl+S
xdotool key ctrl+s
if line=$(wait_for '^(not )?saved ' '^saved '); then
  read -r _ _ SW SH TOP <<<"$line"
  [ "$TOP" -gt 0 ] && [ "$SW $SH" = "$CW $((CH + TOP))" ] &&
    pass "Ctrl+S saved the chart at its size under a caption ($SW x $SH, the caption $TOP high)" ||
    fail "saved $SW x $SH with a caption ${TOP:-?} high, the chart is $CW x $CH"
  # The caption's text: more than the background's one colour in its line.
  caption_colours=$(convert "$saved" -crop "${SW}x${TOP}+0+0" +repage -format '%k' info:)
  [ "$caption_colours" -gt 1 ] && pass "the caption line holds text ($caption_colours colours)" ||
    fail "nothing written in the caption line"
  read -r IW IH <<<"$(identify -format '%w %h' "$saved")"
  [ "$IW $IH" = "$SW $SH" ] && pass "the PNG reads back as $IW x $IH" || fail "the PNG is $IW x $IH"
  # The same curve in the file, the plot where it lies in the window, less the chart's corner.
  ox=$((PX - CX)) oy=$((PY - CY + TOP))
  sl=$(ink_top "$saved" $((ox + PW / 10)) "$oy" $((oy + PH)))
  sr=$(ink_top "$saved" $((ox + PW * 9 / 10)) "$oy" $((oy + PH)))
  [ "$sl" -gt 0 ] && [ "$sr" -gt 0 ] && [ "$sr" -lt "$sl" ] &&
    [ $((sl - TOP - (left - CY))) -le 2 ] && [ $(((left - CY) - (sl - TOP))) -le 2 ] &&
    pass "the PNG shows the window's rising curve (rows $sl and $sr)" ||
    fail "the PNG's curve: rows $sl and $sr, the window's $((left - CY + TOP)) and $((right - CY + TOP))"
else
  fail "Ctrl+S saved nothing"
fi

kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=""
echo "$failures failure(s)"
[ "$failures" = 0 ]
