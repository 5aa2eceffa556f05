#!/usr/bin/env bash
# The Windows build's showcase in a real window, under Wine on a private Xvfb:
# software drawing shown with GDI (OpenGL 3 where TARNLINK_RENDERER=gl).
# Checks the first frame's pixels against the light palette, the grid's text
# read back by tesseract, a click that reaches a button's handler and
# redraws, a theme switch from the menu, and quitting from the menu, which
# ends the program with status 0.
#
#   gui_win32_test.sh TK_WIDGETS_EXE OUT_DIR
set -euo pipefail

log_name=widgets-win32
source "$(cd "$(dirname "$0")" && pwd)/gui_lib.sh"
source "$(cd "$(dirname "$0")" && pwd)/frames.sh"

# The window's content is found by its size on the screen: Wine's X11 window
# for it may carry a frame of Wine's own drawing.
shot() {
  import -window root -crop "${W}x${H}+${WX}+${WY}" +repage "$out/$1.png"
  convert "$out/$1.png" "rgb:$out/$1.rgb"
}
pixel() {
  local x=${2%.*} y=${3%.*}
  od -An -tx1 -j $(((y * W + x) * 3)) -N3 "$out/$1.rgb" | tr -d ' \n' | tr a-f A-F
}
shot_pixel_is() {
  shot "$1"
  got=$(pixel "$1" "$2" "$3")
  [ "$got" = "$4" ]
}
expect_pixel() {
  local name=$1 x=$2 y=$3 want=$4 what=$5 got=""
  if WAIT_STEP=0.2 wait_until 10 shot_pixel_is "$name" "$x" "$y" "$want"; then
    pass "$what: #$got at $x,$y"
  else
    fail "$what: #$got at $x,$y, want #$want"
  fi
}
click_at() { xdotool mousemove $((WX + ${1%.*})) $((WY + ${2%.*})) click 1; }

# ---------------------------------------------------------------- start
# Wine's first start in a fresh prefix takes a while; the prefix is made
# before the clock starts.
"$here/../../scripts/wine-run" cmd /c exit >/dev/null 2>&1 || true
# Its standard output is in text mode: lines end in CR LF, which the log drops.
"$here/../../scripts/wine-run" "$exe" --trace-frames > >(sed -u 's/\r$//' >"$log") 2>&1 &
pid=$!
wait_until 60 has_line '^ready' || { fail "the showcase never said ready"; cat "$log"; exit 1; }
read -r _ W H <<<"$(wait_line '^window ')"
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Toolkit widgets$' | sed -n 1p)
[ -n "$wid" ] && pass "a window titled 'Toolkit widgets' is shown" || fail "no window titled 'Toolkit widgets'"
# Centred on the 1280x1024 screen, as on X11: where the content sits.
WX=$(((1280 - W) / 2)) WY=$(((1024 - H) / 2))
eval "$(xdotool getwindowgeometry --shell "$wid")"  # X Y WIDTH HEIGHT
[ "$WIDTH" -ge "$W" ] && [ "$HEIGHT" -ge "$H" ] && pass "window ${WIDTH}x${HEIGHT} holds the content's ${W}x${H}" ||
  fail "window is ${WIDTH}x${HEIGHT}, content wants ${W}x${H}"

# ---------------------------------------------------------------- the first frame
read -r sx sy sw sh <<<"$(widget search)"
expect_pixel light 2 2 F5F5F5 "light background in the margin"
expect_pixel light $((sx + sw / 2)) $((sy + 3)) D9D9D9 "light button body"
read -r gx gy gw gh <<<"$(widget grid)"
# Text drawn by our rasteriser from the FreeType atlas, shown by GDI: readable.
convert "$out/light.png" -crop "${gw}x${gh}+${gx}+${gy}" +repage -scale 200% "$out/grid.png"
text=$(tesseract "$out/grid.png" - 2>/dev/null | tr '\n' ' ')
[[ "$text" == *"Monospaced text grid"* ]] && pass "the grid reads '$text'" || fail "the grid reads '$text'"

# ---------------------------------------------------------------- a click
settle || fail "the loop never went idle"
before=$(frames)
read -r cx cy cw ch <<<"$(widget confirm)"
click_at $((cx + cw / 2)) $((cy + ch / 2))
if wait_line '^tapped confirm cross' >/dev/null; then pass "the click reached the confirm button's handler"; else fail "no tap"; fi
settle || fail "the loop did not go idle after the click"
[ "$(frames)" -gt "$before" ] && pass "the click drew $(($(frames) - before)) frames" || fail "the click drew no frame"

# ---------------------------------------------------------------- the menu: dark theme, then quit
open_menu() {
  read -r mx my _ _ <<<"$(widget menu)"
  click_at $((mx + 5)) $((my + 7))
  read -r _ ppx ppy _ _ row <<<"$(wait_line '^popup ')"
}
open_menu
click_at $((ppx + 10)) $((ppy + row + row / 2))
if wait_line '^theme dark' >/dev/null; then pass "the menu's item ran its action"; else fail "the menu's item did not run"; fi
settle || true
xdotool mousemove 0 0
expect_pixel dark 2 2 424242 "dark background in the margin"

open_menu
click_at $((ppx + 10)) $((ppy + 4 * row + row / 2))
ended() { ! kill -0 "$pid" 2>/dev/null; }
if wait_until 20 ended; then
  status=0
  wait "$pid" || status=$?
  pid=""
  [ "$status" = 0 ] && pass "Quit ended the program with status 0" || fail "Quit ended the program with status $status"
else
  fail "the program still runs 20 s after Quit"
fi
if grep -q 'drawing with OpenGL' "$log"; then
  fail "software drawing fell back to OpenGL: $(grep 'drawing with OpenGL' "$log")"
fi

echo "screenshots in $out"
[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
