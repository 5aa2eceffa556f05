# Both drawing paths of the real window side by side: OpenGL 3 and software
# on one Xvfb, in both themes at 100 % and 200 % (Xft.dpi 96 and 192), with
# the "Cannot connect" dialog, at rest, with a tooltip and with the menu open.
# The screenshots are compared as the toolkit's showcase's are
# (tests/toolkit/path_compare.sh): every pixel within 1/255 per channel,
# except named and bounded anti-aliased edge pixels.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/../toolkit/path_compare.sh"

grep -qE '^ +GLX( |$)' <<<"$(xdpyinfo -queryExtensions)" || fail "this display offers no GLX; the case needs OpenGL"

shots="$WORK/paths"
mkdir -p "$shots"
gone="$WORK/ttyKOLT4"  # a remembered port that does not exist: the dialog at start
failures=0

# The screenshot is the one taken a step before (0.3 s apart).
shot_unchanged() {
  local sig
  import -window "$WIN" "$f" 2>/dev/null || fail "$1: cannot take a screenshot"
  sig=$(identify -format '%#' "$f")
  [ "$sig" = "$prev" ] && return 0
  prev=$sig
  return 1
}
# still_shot NAME: the window's screenshot in $shots/NAME.png, once two taken
# 0.3 s apart agree (10 s at most).
still_shot() {
  local f="$shots/$1.png" prev=""
  WAIT_STEP=0.3 wait_until 10 shot_unchanged "$1" || fail "$1: the window never came to rest within 10 s"
}

# The strip below the row of controls, where a tooltip shows, as a signature.
below_row() {
  window_size
  convert "$(shot)" -crop "${WIN_W}x$((WIN_H - TL_ACT_TOP - TL_ACT_H))+0+$((TL_ACT_TOP + TL_ACT_H))" +repage \
    -format '%#' info:
}

# run_path RENDERER TAG THEME BG: the four states' screenshots, $shots/TAG-STATE-RENDERER.png.
run_path() {
  local renderer=$1 tag=$2 theme=$3 bg=$4
  xdotool mousemove 1279 1023  # off the window
  write_prefs "{\"Port\":\"$gone\",\"Theme\":\"$theme\"}"
  start_monitor TARNLINK_RENDERER="$renderer"
  wait_window
  probe
  # The dialog's veil darkens the window behind it.
  wait_until 5 eval '! bg_is "$bg"' || fail "$tag-$renderer: no dialog at start"
  still_shot "$tag-dialog-$renderer"
  # A point of background inside the window, where the pointer rests on nothing.
  window_size
  xdotool mousemove --window "$WIN" 1 $((WIN_H - 2))
  xdotool key Escape
  wait_until 5 bg_is "$bg" || fail "$tag-$renderer: the dialog did not close"
  still_shot "$tag-rest-$renderer"
  local rest
  rest=$(below_row)
  xdotool mousemove --window "$WIN" "$TL_MENU_X" "$TL_MENU_Y"
  wait_until 5 eval '[ "$(below_row)" != "$rest" ]' || fail "$tag-$renderer: no tooltip"
  still_shot "$tag-tooltip-$renderer"
  open_menu "$bg"
  still_shot "$tag-menu-$renderer"
  close_window
  [ "$MON_STATUS" -eq 0 ] || fail "$tag-$renderer: exit status $MON_STATUS"
  if grep -q 'drawing with OpenGL' "$WORK/mon.err"; then fail "$tag: software drawing fell back to OpenGL"; fi
}

for dpi in 96 192; do
  set_xft_dpi "$dpi"
  for theme in Light Dark; do
    tag="${theme,,}-$dpi" bg=$LIGHT_BG
    [ "$theme" = Dark ] && bg=$DARK_BG
    run_path gl "$tag" "$theme" "$bg"
    run_path software "$tag" "$theme" "$bg"
    for state in dialog rest tooltip menu; do
      compare_paths "$tag-$state" "$shots" || failures=$((failures + 1))
    done
  done
done
[ "$failures" -eq 0 ] || fail "$failures state(s) differ beyond the bounds; screenshots and differences in $shots"
ok "software drawing matches OpenGL in 16 states of the window"
