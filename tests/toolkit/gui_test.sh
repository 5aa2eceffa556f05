#!/usr/bin/env bash
# Real windows under Xvfb: runs tk_widgets on a private X server, checks the
# window's size, position and hints, screenshots it in both themes and checks
# pixels against the palettes, and clicks with xdotool: a button's handler, a
# pop-up menu opened at the click point, a theme switch from the menu, a modal
# dialog that only OK closes, and quitting from the menu.
#
#   gui_test.sh TK_WIDGETS OUT_DIR
#
# Screenshots (widgets-light.png, widgets-dark.png, ...) are left in OUT_DIR.
set -euo pipefail

log_name=widgets
source "$(cd "$(dirname "$0")" && pwd)/gui_lib.sh"
source "$(cd "$(dirname "$0")" && pwd)/frames.sh"



# Takes a screenshot and crops it to the window: $out/$1.png, raw RGB in $out/$1.rgb.
shot() {
  import -window "$wid" "$out/$1.png"
  convert "$out/$1.png" "rgb:$out/$1.rgb"
}
# Hex colour of a window pixel in the last shot named $1.
pixel() {
  local x=${2%.*} y=${3%.*}
  od -An -tx1 -j $(((y * W + x) * 3)) -N3 "$out/$1.rgb" | tr -d ' \n' | tr a-f A-F
}
shot_pixel_is() {
  shot "$1"
  got=$(pixel "$1" "$2" "$3")
  [ "$got" = "$4" ]
}
# Polls screenshots until the pixel has the colour (rendering is asynchronous), 4 s at most.
expect_pixel() {
  local name=$1 x=$2 y=$3 want=$4 what=$5 got=""
  if WAIT_STEP=0.1 wait_until 4 shot_pixel_is "$name" "$x" "$y" "$want"; then
    pass "$what: #$got at $x,$y"
  else
    fail "$what: #$got at $x,$y, want #$want"
  fi
}
# Whether a rectangle of the last shot holds any pixel of exactly this colour.
expect_colour_in() {
  local name=$1 rect=$2 want=$3 what=$4
  read -r x y w h <<<"$rect"
  if convert "$out/$name.png" -crop "${w%.*}x${h%.*}+${x%.*}+${y%.*}" +repage -format %c histogram:info:- |
    grep -qi "#$want"; then
    pass "$what: #$want inside $rect"
  else
    fail "$what: no #$want inside $rect"
  fi
}
# Clicks at a window point.
click_at() { xdotool mousemove $((WX + ${1%.*})) $((WY + ${2%.*})) click 1; }
away() { xdotool mousemove 0 0; }

check_palette() {
  local name=$1 bg=$2 button=$3 text=$4 placeholder=$5 theme=$6
  read -r sx sy sw sh <<<"$(widget search)"
  read -r gx gy gw gh <<<"$(widget grid)"
  expect_pixel "$name" 2 2 "$bg" "$theme background in the margin"
  expect_pixel "$name" $((sx + sw / 2)) $((sy + 3)) "$button" "$theme button body"
  expect_pixel "$name" $((gx + gw - 3)) $((gy + gh / 2)) "$bg" "$theme grid shows the window through"
  expect_colour_in "$name" "$(widget info)" "$text" "$theme text"
  expect_colour_in "$name" "$(widget indicator)" "$text" "$theme icon"
  expect_colour_in "$name" "$(widget ports)" "$placeholder" "$theme placeholder"
}

# A display made without an extension (TARNLINK_XVFB_ARGS) must really lack it.
if [[ "${TARNLINK_XVFB_ARGS:-}" =~ -extension\ ([A-Za-z-]+) ]]; then
  lacking=${BASH_REMATCH[1]}
  if grep -qE "^ +$lacking( |\$)" <<<"$(xdpyinfo -queryExtensions)"; then
    echo "FAIL: the display offers $lacking"
    exit 1
  fi
  pass "the display lacks $lacking"
fi

# ---------------------------------------------------------------- start
"$exe" --trace-frames >"$log" 2>&1 &
pid=$!
wait_line '^ready' >/dev/null
read -r _ W H <<<"$(wait_line '^window ')"
wid=$(timeout 10 xdotool search --sync --name '^Toolkit widgets$' | sed -n 1p)
eval "$(xdotool getwindowgeometry --shell "$wid")"  # X Y WIDTH HEIGHT
WX=$X WY=$Y
[ "$WIDTH" = "$W" ] && [ "$HEIGHT" = "$H" ] && pass "window is ${W}x${H}" ||
  fail "window is ${WIDTH}x${HEIGHT}, content wants ${W}x${H}"
read -r _ screen _ <<<"$(xdpyinfo | grep dimensions)"
SW=${screen%x*} SH=${screen#*x}
[ "$WX" = $(((SW - W) / 2)) ] && [ "$WY" = $(((SH - H) / 2)) ] && pass "window centred at $WX,$WY" ||
  fail "window at $WX,$WY, not centred on ${SW}x${SH}"
hints=$(xprop -id "$wid" WM_NORMAL_HINTS)
grep -q "minimum size: $W by $H" <<<"$hints" && grep -q "maximum size: $W by $H" <<<"$hints" &&
  pass "not resizable by the user" || fail "size hints allow resizing: $hints"
grep -q "Icon (32 x 32)" <<<"$(xprop -id "$wid" _NET_WM_ICON)" && pass "window icon set" || fail "no window icon"

# ---------------------------------------------------------------- light theme
away
check_palette light F5F5F5 D9D9D9 212121 888888 light
cp "$out/light.png" "$out/widgets-light.png"

# ---------------------------------------------------------------- no frames while idle
settle || fail "the loop never went idle"
before=$(frames)
sleep 2
after=$(frames)
[ "$before" = "$after" ] && pass "no frames rendered in 2 s of idling ($after so far)" ||
  fail "$((after - before)) frames rendered while idle"
xdotool mousemove $((WX + 2)) $((WY + 2))
wait_until 5 more_frames_than "$after" || echo "no frame drawn within 5 s of the pointer's move" >&2
settle || fail "the loop did not go idle after the pointer moved"
moved=$(frames)
[ "$moved" -gt "$after" ] && [ "$moved" -le $((after + 4)) ] && pass "pointer motion woke the loop for $((moved - after)) frames" ||
  fail "pointer motion rendered $((moved - after)) frames"
away

# ---------------------------------------------------------------- an expose
# Another window laid over this one and taken away: the server has kept no
# copy of what it hid (Xvfb has no backing store) and asks for it, and it
# comes back as it was. Software drawing sends its last image again and
# draws no frame for it. (Unmapping the window instead would take its focus.)
settle || fail "the loop did not go idle after the pointer left"
shot exposed-before
before=$(frames)
xev -geometry "${W}x${H}+${WX}+${WY}" >/dev/null 2>&1 &
cover=$!
timeout 10 xdotool search --sync --onlyvisible --name '^Event Tester$' >/dev/null || fail "no window over this one"
# What the screen shows there now is the other window.
shot covered
cmp -s "$out/covered.rgb" "$out/exposed-before.rgb" && fail "the window still shows with another one over it"
kill "$cover"
wait "$cover" 2>/dev/null || true
shows_as_before() { shot exposed && cmp -s "$out/exposed.rgb" "$out/exposed-before.rgb"; }
WAIT_STEP=0.1 wait_until 4 shows_as_before && pass "the window's contents came back after an expose" ||
  fail "after an expose the window differs from before (exposed.png, exposed-before.png) after 4 s"
if [ "${TARNLINK_RENDERER:-software}" = software ]; then
  settle || fail "the loop did not go idle after the expose"
  [ "$(frames)" = "$before" ] && pass "the expose was answered with the last image, no frame drawn" ||
    fail "the expose drew $(($(frames) - before)) frames"
fi

# ---------------------------------------------------------------- a tooltip, with no frames while it shows
# Whether the text colour shows anywhere below the search button's row, right
# of the grid's text: only a tooltip puts it there.
read -r sx sy sw sh <<<"$(widget search)"
tip_shown() {
  shot tip
  grep -qi "#212121" <<<"$(convert "$out/tip.png" -crop "$((W - sx))x50+$sx+$((sy + sh))" +repage -format %c histogram:info:-)"
}
xdotool mousemove $((WX + sx + sw / 2)) $((WY + sy + sh / 2))
tip_gone() { ! tip_shown; }
WAIT_STEP=0.1 wait_until 4 tip_shown && pass "a tooltip shows below the resting pointer" ||
  fail "no tooltip within 4 s of resting on search"
cp "$out/tip.png" "$out/widgets-tooltip.png"
sleep 0.3
before=$(frames)
sleep 1.5
[ "$(frames)" = "$before" ] && pass "no frames while the tooltip shows and the pointer rests" ||
  fail "$(($(frames) - before)) frames while the tooltip showed"
away
WAIT_STEP=0.1 wait_until 4 tip_gone && pass "the tooltip went when the pointer left" ||
  fail "the tooltip stayed 4 s after the pointer left"

# ---------------------------------------------------------------- a button's handler
read -r cx cy cw ch <<<"$(widget confirm)"
click_at $((cx + cw / 2)) $((cy + ch / 2))
if wait_line '^tapped confirm cross' >/dev/null; then pass "click reached the confirm button's handler"; else fail "no tap"; fi

# ---------------------------------------------------------------- pop-up menu at the click point
read -r mx my mw mh <<<"$(widget menu)"
px=$((mx + 5)) py=$((my + 7))
click_at $px $py
read -r _ _ tx ty <<<"$(wait_line '^tapped menu ')"
[ "$tx $ty" = "$px $py" ] && pass "the menu button learnt the click point $tx,$ty" ||
  fail "menu button got $tx,$ty for a click at $px,$py"
read -r _ ppx ppy ppw pph row <<<"$(wait_line '^popup ')"
[ "$ppx $ppy" = "$px $py" ] && pass "pop-up menu opened at the click point" ||
  fail "pop-up menu at $ppx,$ppy, clicked at $px,$py"
# The pointer rests on the first item: lit (inverted, the text colour behind
# it), beyond the button it was opened from.
expect_pixel menu $((px + mw + 8)) $((py + 3)) 212121 "first menu item under the pointer"
cp "$out/menu.png" "$out/widgets-menu.png"

# ---------------------------------------------------------------- theme switch from the menu
click_at $((ppx + 10)) $((ppy + row + row / 2))
if wait_line '^theme dark' >/dev/null; then pass "menu item ran its action"; else fail "menu item did not run"; fi
away
check_palette dark 424242 212121 FFFFFF B2B2B2 dark
cp "$out/dark.png" "$out/widgets-dark.png"

# ---------------------------------------------------------------- modal dialog
read -r ix iy iw ih <<<"$(widget info)"
click_at $((ix + iw / 2)) $((iy + ih / 2))
read -r _ _ ox oy ow oh <<<"$(wait_line '^dialog ok ')"
away
# The veil: #424242 under black at alpha 0x66 is #282828 (0x42 * 0x99 / 0xFF = 39.6, rounded).
expect_pixel dialog 2 2 282828 "veil over the window while the dialog is open"
cp "$out/dialog.png" "$out/widgets-dialog.png"
click_at 2 2
click_at $((ix + iw / 2)) $((iy + ih / 2))
away
settle || fail "the loop did not go idle after the clicks"
expect_pixel dialog 2 2 282828 "dialog still open after clicks outside it"
grep -c '^tapped info' "$log" | grep -qx 1 && pass "the button beneath the dialog was not reached" ||
  fail "a click went through the dialog"
click_at $((ox + ow / 2)) $((oy + oh / 2))
away
expect_pixel dialog 2 2 424242 "OK closed the dialog"

# ---------------------------------------------------------------- growing with the content
# Opens the menu at the "+" button and picks the item in the given row.
log_lines() { grep -c "$1" "$log" || true; }
more_log_lines() { [ "$(log_lines "$1")" -gt "$2" ]; }
menu_item() {
  local n_before
  n_before=$(log_lines '^popup ')
  click_at $((mx + 5)) $((my + 7))
  wait_until 5 more_log_lines '^popup ' "$n_before" || echo "no popup within 5 s of the click on +" >&2
  read -r _ ppx ppy ppw pph row <<<"$(grep '^popup ' "$log" | tail -1)"
  click_at $((ppx + 10)) $((ppy + $1 * row + row / 2))
}
menu_item 3
wait_until 5 more_log_lines '^window ' 1 || echo "no second window line within 5 s" >&2
read -r _ W2 H2 <<<"$(grep '^window ' "$log" | tail -1)"
window_is() {
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  [ "$WIDTH $HEIGHT" = "$1 $2" ]
}
if wait_until 2 window_is "$W2" "$H2" && [ "$W2" -gt "$W" ] && [ "$H2" -gt "$H" ]; then
  pass "window grew with its content from ${W}x${H} to ${W2}x${H2}"
else
  fail "window is ${WIDTH}x${HEIGHT} after growing content to ${W2}x${H2} (was ${W}x${H})"
fi
# Drawn to its new corner: with software drawing, into an image made anew at the new size.
W=$W2 H=$H2
away
expect_pixel grown $((W - 2)) $((H - 2)) 424242 "the grown window's far corner drawn"
hints=$(xprop -id "$wid" WM_NORMAL_HINTS)
grep -q "maximum size: $W2 by $H2" <<<"$hints" && pass "still not resizable by the user" ||
  fail "size hints after growing: $hints"

# ---------------------------------------------------------------- quit from the menu
menu_item 4
ended() { ! kill -0 "$1" 2>/dev/null; }
if ! wait_until 5 ended "$pid"; then
  fail "Quit did not end the loop within 5 s"
else
  if wait "$pid"; then pass "Quit ended the loop, exit status 0"; else fail "exit status $?"; fi
  pid=""
fi

if [ "${TARNLINK_RENDERER:-}" = software ] && grep -q 'drawing with OpenGL' "$log"; then
  fail "software drawing fell back to OpenGL: $(grep 'drawing with OpenGL' "$log")"
fi

echo "screenshots in $out"
[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
