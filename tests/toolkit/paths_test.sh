#!/usr/bin/env bash
# The two drawing paths side by side: tk_widgets drawn with OpenGL 3 and in
# software on one Xvfb, in both themes at 100 % and 200 % (Xft.dpi 96 and
# 192), at rest and with a tooltip, the menu and the dialog open. Every pixel
# is within 1/255 per channel of the other path's, except named and bounded
# pixels on anti-aliased edges (path_compare.sh).
#
#   paths_test.sh TK_WIDGETS OUT_DIR
#
# Each pair of screenshots and its difference stay in OUT_DIR.
set -euo pipefail

exe=$(realpath "$1")
out=$(mkdir -p "$2" && realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${TK_PATHS_INNER:-}" ]; then
  export TK_PATHS_INNER=1
  TARNLINK_FORCE_XVFB=1 TARNLINK_XVFB_ARGS="" exec "$here/../../scripts/with-display" "$0" "$@"
fi

source "$here/path_compare.sh"
source "$here/../../scripts/wait.sh"
source "$here/frames.sh"

export XDG_CONFIG_HOME="$out/config"
failures=0
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null || true' EXIT
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# wait_line LOG PATTERN: the last line matching, once there (10 s at most).
has_line() { line=$(grep -E "$2" "$1" | tail -1 || true); [ -n "$line" ]; }
wait_line() {
  local line=""
  wait_until 10 has_line "$1" "$2" && { echo "$line"; return 0; }
  echo "timed out waiting for '$2' in $1" >&2
  return 1
}
move() { xdotool mousemove $((WX + $1)) $((WY + $2)); }
shot() { settle || fail "$1: the loop never went idle"; import -window "$wid" "$out/$1.png"; }

# run_path RENDERER TAG [--dark]: the four states' screenshots, $out/TAG-STATE-RENDERER.png.
run_path() {
  local renderer=$1 tag=$2
  shift 2
  log="$out/$tag-$renderer.log"
  xdotool mousemove 0 0
  TARNLINK_RENDERER=$renderer "$exe" --trace-frames "$@" >"$log" 2>&1 &
  pid=$!
  wait_line "$log" '^ready' >/dev/null
  wid=$(timeout 10 xdotool search --sync --onlyvisible --pid "$pid" --name '^Toolkit widgets$' | sed -n 1p)
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  WX=$X WY=$Y
  shot "$tag-rest-$renderer"
  # The tooltip shows after half a second's rest: the frames go quiet after it.
  local before
  before=$(frames)
  read -r sx sy sw sh <<<"$(widget search)"
  move $((sx + sw / 2)) $((sy + sh / 2))
  wait_until 10 more_frames_than "$before" || echo "$tag: no frame for the tooltip within 10 s" >&2
  shot "$tag-tooltip-$renderer"
  read -r mx my _ _ <<<"$(widget menu)"
  xdotool mousemove $((WX + mx + 5)) $((WY + my + 7)) click 1
  wait_line "$log" '^popup ' >/dev/null
  shot "$tag-menu-$renderer"
  xdotool key Escape
  read -r ix iy iw ih <<<"$(widget info)"
  xdotool mousemove $((WX + ix + iw / 2)) $((WY + iy + ih / 2)) click 1
  wait_line "$log" '^dialog ok ' >/dev/null
  xdotool mousemove 0 0
  shot "$tag-dialog-$renderer"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
  if grep -q 'drawing with OpenGL' "$log"; then fail "$tag: software drawing fell back to OpenGL"; fi
}

for dpi in 96 192; do
  xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$dpi
"
  for theme in light dark; do
    tag="$theme-$dpi"
    flag=()
    [ "$theme" = dark ] && flag=(--dark)
    run_path gl "$tag" "${flag[@]}"
    run_path software "$tag" "${flag[@]}"
    for state in rest tooltip menu dialog; do compare_paths "$tag-$state" "$out" || failures=$((failures + 1)); done
  done
done

echo "screenshots and differences in $out"
[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
