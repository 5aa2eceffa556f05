# Shared by the end-to-end cases, scripts/demo and scripts/bench: a private
# preferences folder, the simulator, the monitor, and the means to look at and
# click its window.
#
# The caller has an X display (scripts/with-display) and names the programs:
# TL_MONITOR, TL_SIM, TL_PROBE, TL_CLOSE (CTest passes them to the cases).
set -euo pipefail

: "${TL_MONITOR:?}" "${TL_SIM:?}" "${TL_PROBE:?}" "${TL_CLOSE:?}"
for tool in xdotool import convert tesseract; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done

WORK=$(mktemp -d /tmp/tarnlink.XXXXXX)
export XDG_CONFIG_HOME="$WORK/config"
export XDG_STATE_HOME="$WORK/state"  # the journal, never the user's
export XDG_CACHE_HOME="$WORK/cache"  # the journal's summaries, never the user's
PREFS="$XDG_CONFIG_HOME/tarnlink/org.kolt4.monitor/preferences.json"
mkdir -p "$(dirname "$PREFS")"

LIGHT_BG=F5F5F5
DARK_BG=424242
DATE_RE='[0-3][0-9]\.[01][0-9]\.[0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-5][0-9]'

SIM_PID="" MON_PID="" SIM_FD="" WIN="" SHOTS=0

cleanup() {
  local rc=$?
  set +e
  for pid in $MON_PID $SIM_PID ${MORE_PIDS:-}; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  if [ "$rc" -ne 0 ]; then
    for f in "$WORK"/mon.out "$WORK"/mon.err "$WORK"/sim.out "$WORK"/sim.err "$PREFS" ${MORE_LOGS:-}; do
      [ -s "$f" ] && { echo "--- $f"; tail -n 40 "$f"; }
    done
    echo "--- kept for a look: $WORK"
  else
    rm -rf "$WORK"
  fi
  return 0
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

ok() { echo "ok: $*"; }

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wait.sh"

now_ms() { date +%s%3N; }

# ms_until SECONDS COMMAND...: like wait_until, with the milliseconds it took
# in WAITED_MS.
ms_until() {
  local t0 rc=0
  t0=$(now_ms)
  wait_until "$@" || rc=1
  WAITED_MS=$(($(now_ms) - t0))
  return $rc
}

# running PID: the process exists and has not ended (a zombie has ended).
running() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

# ---------------------------------------------------------------- simulator

# start_sim [ARGS...]: the simulator on a pseudo-terminal, its path in SIM_PORT.
start_sim() {
  rm -f "$WORK/sim.in"
  mkfifo "$WORK/sim.in"
  "$TL_SIM" "$@" <"$WORK/sim.in" >"$WORK/sim.out" 2>"$WORK/sim.err" &
  SIM_PID=$!
  exec {SIM_FD}>"$WORK/sim.in"
  wait_until 5 test -s "$WORK/sim.out" || fail "the simulator printed no port"
  SIM_PORT=$(head -n 1 "$WORK/sim.out")
  [ -e "$SIM_PORT" ] || fail "the simulator's port $SIM_PORT does not exist"
}

sim_cmd() { echo "$*" >&"$SIM_FD"; }

# Frames the simulator received (lines "rx <packet hex> ok|bad").
sim_rx() { grep '^rx ' "$WORK/sim.out" || true; }
sim_rx_count() { sim_rx | grep -c -- "$1" || true; }
sim_saw() { grep -q -- "$1" <<<"$(sim_rx)"; }

# ---------------------------------------------------------------- monitor

# set_xft_dpi DPI: the desktop's scale as GNOME, KDE and Xfce set it (192 for
# 200 %), in the X resources the monitor reads when it starts, as xrdb sets
# them; probe then places the controls at that scale.
TL_CONTENT_SCALE=1
set_xft_dpi() {
  xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$1
" || fail "cannot set Xft.dpi"
  TL_CONTENT_SCALE=$(awk "BEGIN { print $1 / 96 }")
}

write_prefs() { printf '%s' "$1" >"$PREFS"; }

# The preferences file with blanks and line breaks taken out.
prefs_compact() { tr -d ' \t\n' <"$PREFS" 2>/dev/null || true; }

# start_monitor [VAR=VALUE...]: the program, with extra environment if given,
# and the arguments in MON_ARGS.
MON_ARGS=()
start_monitor() {
  MON_START_NS=$(date +%s%N)
  MON_START_MS=$((MON_START_NS / 1000000))
  if [ -n "$SIM_FD" ]; then
    # The simulator's command pipe stays with the script.
    env "$@" "$TL_MONITOR" "${MON_ARGS[@]}" >"$WORK/mon.out" 2>"$WORK/mon.err" {SIM_FD}>&- &
  else
    env "$@" "$TL_MONITOR" "${MON_ARGS[@]}" >"$WORK/mon.out" 2>"$WORK/mon.err" &
  fi
  MON_PID=$!
}

# wait_window: WIN, the monitor's window once it is mapped, and FIRST_TITLE,
# the first title it settled on: a port is opened as the window comes up,
# and while that is under way the title says "(Connecting to PATH…)" (that
# title, if seen, in CONNECTING_TITLE).
window_shown() {
  WIN=$(xdotool search --all --onlyvisible --pid "$MON_PID" --name '^Monitor KOLT-4' 2>/dev/null | head -n 1 || true)
  [ -n "$WIN" ] && return 0
  running "$MON_PID" || fail "the monitor ended before its window showed"
  return 1
}
title_settled() {
  t=$(xdotool getwindowname "$WIN" 2>/dev/null || true)
  case "$t" in
    *"(Connecting to "*) CONNECTING_TITLE=$t && return 1 ;;
  esac
}
wait_window() {
  WIN=""
  WAIT_STEP=0.02 wait_until 10 window_shown || fail "no window within 10 s"
  CONNECTING_TITLE=""
  local t
  wait_until 10 title_settled || true  # still connecting after 10 s: FIRST_TITLE is that title
  FIRST_TITLE=$t
}

# start_connected: the simulator (started already, or now) as the remembered
# port, the monitor connected to it at start-up, and the controls probed.
start_connected() {
  [ -n "$SIM_PID" ] || start_sim
  write_prefs "{\"Port\":\"$SIM_PORT\"}"
  start_monitor
  wait_window
  [ "$FIRST_TITLE" = "Monitor KOLT-4 (connected)" ] || fail "title '$FIRST_TITLE'"
  probe --placeholder "$SIM_PORT"
}

title() { xdotool getwindowname "$WIN" 2>/dev/null || true; }
title_is() { [ "$(title)" = "$1" ]; }

# The window's size now: WIN_W, WIN_H.
window_size() {
  eval "$(xdotool getwindowgeometry --shell "$WIN" | sed -n 's/^WIDTH=/WIN_W=/p; s/^HEIGHT=/WIN_H=/p')"
}

# probe [ARGS...]: where the controls are, as TL_* variables (tarnlink_probe).
probe() {
  local out
  out=$("$TL_PROBE" --content-scale "$TL_CONTENT_SCALE" "$@") || fail "tarnlink_probe failed"
  eval "$(grep '^TL_' <<<"$out")"
}

# A screenshot of the window; prints the file's path.
shot() {
  SHOTS=$((SHOTS + 1))
  local f="$WORK/shot$SHOTS.png"
  import -window "$WIN" "$f" 2>/dev/null || fail "cannot take a screenshot"
  echo "$f"
}

# pixel X Y: the colour at a window point now, as RRGGBB.
pixel() {
  local f
  f=$(shot)
  convert "$f" -format "%[hex:u.p{$1,$2}]" info: | cut -c1-6
}
pixel_is() { [ "$(pixel "$1" "$2")" = "$3" ]; }

# A point of window background: in the bottom margin, left of everything.
bg_pixel() { window_size; pixel 1 $((WIN_H - 2)); }
bg_is() { [ "$(bg_pixel)" = "$1" ]; }

click() {
  xdotool mousemove --window "$WIN" "$1" "$2"
  sleep 0.15
  xdotool click 1
}

# menu_edge LEFT: the two pixels across the left edge of a menu whose left
# side is at LEFT, low down. The menu reaches the window's bottom (it is moved
# up to fit), so its shadow shows beside it, not below.
menu_edge() {
  local y=$((TL_POPUP_TOP + TL_POPUP_H - 12))
  echo "$(pixel $(($1 - 1)) "$y")$(pixel "$1" "$y")"
}

# open_menu: clicks the "+" button and waits for the menu (TL_* from probe):
# until its edge shows where the panel was.
open_menu() {
  local before
  before=$(menu_edge "$TL_POPUP_LEFT")
  click "$TL_MENU_X" "$TL_MENU_Y"
  wait_until 5 eval '[ "$(menu_edge "$TL_POPUP_LEFT")" != "$before" ]' || fail "the menu did not open"
}

# pick_item ITEM: clicks an item of the open menu (TL_ITEM_<ITEM>_X/Y).
pick_item() {
  local x="TL_ITEM_${1}_X" y="TL_ITEM_${1}_Y"
  click "${!x}" "${!y}"
}

# menu ITEM: opens the menu and picks the item.
menu() {
  open_menu
  pick_item "$1"
}

# ocr LEFT TOP WIDTH HEIGHT [dark]: the text in a window rectangle.
ocr() {
  local f neg=()
  f=$(shot)
  [ "${5:-}" = dark ] && neg=(-negate)
  convert "$f" -crop "${3}x${4}+${1}+${2}" +repage -colorspace Gray "${neg[@]}" \
    -resize 400% -normalize -threshold "${OCR_THRESHOLD:-65}%" "$WORK/ocr.png"
  tesseract "$WORK/ocr.png" - --psm 6 2>/dev/null || true
}

# ocr_shows LEFT TOP WIDTH HEIGHT TEXT [dark]: whether the rectangle reads
# TEXT, at a few thresholds, blanks ignored and OCR's look-alikes (l, I and |
# for 1, O for 0) taken as the same: small grey text on a grey button is
# read less surely than the panel.
ocr_shows() {
  local want th
  want=$(ocr_squash "$5")
  for th in 65 50 75; do
    [[ "$(ocr_squash "$(OCR_THRESHOLD=$th ocr "$1" "$2" "$3" "$4" "${6:-}")")" == *"$want"* ]] && return 0
  done
  return 1
}
ocr_squash() { printf '%s' "$1" | tr -d ' \n' | tr 'lI|O' '1110'; }

# The panel's text: everything below the first row, with OCR's look-alikes
# of 1 and 0 (l, I, |, O) taken as digits; the panel's own words have none.
panel_text() {
  window_size
  ocr 0 "$TL_GRID_TOP" "$WIN_W" $((WIN_H - TL_GRID_TOP)) "${1:-}" | tr 'lI|O' '1110'
}
panel_has() { grep -Eq -- "$1" <<<"$(panel_text)"; }

# close_window: asks the window to close as a window manager would, then
# waits for the process; its exit status in MON_STATUS, the milliseconds from
# the request to the end in MON_EXIT_MS.
close_window() {
  local t0
  t0=$(now_ms)
  "$TL_CLOSE" "$WIN" || fail "cannot send the close request"
  await_monitor_end "$t0" "of the close request"
}

# await_monitor_end T0_MS WHAT: waits (10 s at most) for the monitor to end,
# then MON_EXIT_MS (since T0_MS) and MON_STATUS; WHAT names the cause in the failure.
monitor_ended() { ! running "$MON_PID"; }
await_monitor_end() {
  WAIT_STEP=0.02 wait_until 10 monitor_ended || fail "the monitor did not end within 10 s $2"
  MON_EXIT_MS=$(($(now_ms) - $1))
  MON_STATUS=0
  wait "$MON_PID" || MON_STATUS=$?
  MON_PID=""
}
