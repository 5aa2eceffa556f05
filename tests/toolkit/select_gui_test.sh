#!/usr/bin/env bash
# A port list of 43 entries (tk_widgets --ports 40) in the real, fixed-size
# window under Xvfb, driven with xdotool through the event loop: the open
# list stays inside the window with its thumb at the top, the wheel over it
# scrolls to the end (the thumb then at the bottom) and a click picks the row
# under the pointer; End, Up and Enter pick from the keyboard.
#
#   select_gui_test.sh TK_WIDGETS OUT_DIR
set -euo pipefail

log_name=select
source "$(cd "$(dirname "$0")" && pwd)/gui_lib.sh"


# Whether the thumb's colour (the light theme's dim #888888) shows in a strip
# at the list's right edge between rows y0 and y1 of a fresh screenshot.
thumb_in() {
  import -window "$wid" "$out/$1.png"
  convert "$out/$1.png" -crop "6x$(($3 - $2))+$((LX + LW - 6))+$2" +repage -format %c histogram:info:- |
    grep -qi '#888888'
}
thumb_is() { if thumb_in "$1" "$2" "$3"; then [ "$4" = 1 ]; else [ "$4" = 0 ]; fi; }
# Polls screenshots (drawing is asynchronous) until thumb_in answers `want` (0 or 1), 4 s at most.
expect_thumb() {
  local name=$1 y0=$2 y1=$3 want=$4 what=$5
  if WAIT_STEP=0.1 wait_until 4 thumb_is "$name" "$y0" "$y1" "$want"; then pass "$what"; else fail "$what"; fi
}

"$exe" --ports 40 >"$log" 2>&1 &
pid=$!
wait_for '^ready' 'ready' >/dev/null
read -r _ W H <<<"$(grep '^window ' "$log" | tail -1)"
read -r _ _ SX SY SW SH <<<"$(grep '^widget ports ' "$log")"
wid=$(timeout 10 xdotool search --sync --name '^Toolkit widgets$' | sed -n 1p)
eval "$(xdotool getwindowgeometry --shell "$wid")"  # X Y WIDTH HEIGHT
WX=$X WY=$Y
move() { xdotool mousemove $((WX + $1)) $((WY + $2)); }
xdotool windowfocus --sync "$wid" 2>/dev/null || true

# ---------------------------------------------------------------- opened
move $((SX + SW / 2)) $((SY + SH / 2))
xdotool click 1
read -r _ LX LY LW LH ROW FIRST ROWS _ <<<"$(wait_for '^list ' '.')"
n=43  # the list's own two ports, forty more, "Other path…"
if [ "$ROWS" -lt "$n" ] && [ "$LY" -ge 0 ] && [ $((LY + LH)) -le "$H" ] && [ "$FIRST" = 0 ]; then
  pass "the open list shows $ROWS of $n rows inside the ${W}x$H window ($LY..$((LY + LH)))"
else
  fail "the open list at y $LY, $LH high, rows $FIRST+$ROWS of $n, in a window $H high"
fi
third=$((LH / 3))
expect_thumb top "$LY" $((LY + third)) 1 "the thumb at the top of the list"
expect_thumb top $((LY + LH - third)) $((LY + LH)) 0 "none at its bottom yet"

# ---------------------------------------------------------------- the wheel, then a click
over_y=$((LY + ROW / 2))
move $((LX + LW / 2)) "$over_y"
xdotool click --repeat 20 --delay 20 5
last=$((n - ROWS))
wait_for '^list ' "^list [0-9]+ [0-9]+ [0-9]+ [0-9]+ [0-9]+ $last " >/dev/null &&
  pass "the wheel scrolled to the end: rows $last.." || fail "the wheel did not reach the end"
expect_thumb end $((LY + LH - third)) $((LY + LH)) 1 "the thumb at the bottom of the list"
expect_thumb end "$LY" $((LY + third)) 0 "none at its top any more"
# The row before the last, "Other path…", is /dev/ttyS39.
move $((LX + LW / 2)) $((LY + LH - ROW - ROW / 2))
xdotool click 1
wait_for '^picked ' 'picked /dev/ttyS39$' >/dev/null && pass "a click picked the row under the pointer" ||
  fail "the click picked $(grep '^picked ' "$log" | tail -1)"

# ---------------------------------------------------------------- the keyboard
move $((SX + SW / 2)) $((SY + SH / 2))
xdotool click 1
wait_for '^list ' " 41$" >/dev/null && pass "reopened with the picked row current" || fail "reopened"
xdotool key --delay 50 End Up Up Return
wait_for '^picked ' 'picked /dev/ttyS38$' >/dev/null && pass "End, Up, Up and Enter picked /dev/ttyS38" ||
  fail "the keys picked $(grep '^picked ' "$log" | tail -1)"

kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=""
if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed; screenshots in $out"
  exit 1
fi
echo "all select list checks passed"
