#!/usr/bin/env bash
# A display whose visual software drawing cannot serve (16 bits per pixel):
# tk_widgets says so in one line, draws with OpenGL instead, and works.
#
#   visual_fallback_test.sh TK_WIDGETS OUT_DIR
set -euo pipefail

exe=$(realpath "$1")
out=$(mkdir -p "$2" && realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${TK_FALLBACK_INNER:-}" ]; then
  export TK_FALLBACK_INNER=1
  TARNLINK_FORCE_XVFB=1 TARNLINK_XVFB_DEPTH=16 TARNLINK_XVFB_ARGS="" exec "$here/../../scripts/with-display" "$0" "$@"
fi
export XDG_CONFIG_HOME="$out/config"
log="$out/fallback.log"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null || true' EXIT
fail() { echo "FAIL: $*"; [ -f "$log" ] && cat "$log"; exit 1; }
source "$(dirname "$0")/../../scripts/wait.sh"

grep -q 'depth of root window: *16 planes' <<<"$(xdpyinfo)" || fail "the display is not 16 bits deep"
TARNLINK_RENDERER=software "$exe" >"$log" 2>&1 &
pid=$!
wait_until 10 grep -qE '^ready' "$log" || fail "no first frame"
lines=$(grep -c 'drawing with OpenGL' "$log" || true)
[ "$lines" -eq 1 ] || fail "$lines lines about the fallback"
grep -q '^software drawing cannot serve this display (.*depth 16.*); drawing with OpenGL$' "$log" ||
  fail "the line: $(grep 'drawing with OpenGL' "$log")"
echo "ok: $(grep 'drawing with OpenGL' "$log")"
wid=$(timeout 10 xdotool search --sync --onlyvisible --pid "$pid" --name '^Toolkit widgets$' | sed -n 1p)
eval "$(xdotool getwindowgeometry --shell "$wid")"
read -r cx cy cw ch <<<"$(grep '^widget confirm ' "$log" | cut -d' ' -f3-)"
xdotool mousemove $((X + cx + cw / 2)) $((Y + cy + ch / 2)) click 1
wait_until 10 grep -qE '^tapped confirm' "$log" || fail "the click did not reach the button"
echo "ok: the window drawn with OpenGL takes clicks"
