# tarnlink.exe (TL_MONITOR) under Wine on a private Xvfb against the Linux
# simulator behind the case's COM port: a Windows GUI program whose standard
# streams, given as files, still carry its lines; the window connects (its
# title), keeps the link alive every 3 s as the simulator sees it, shows the
# simulator's temperature picked from the menu (read back by OCR), and closing
# it ends the program with status 0 and the port closed. Its preferences and
# journal go to the case's own folders.
#
# The window's controls are where the Linux build's tarnlink_probe (TL_PROBE)
# puts them: both builds lay the window out with the same toolkit and font.
# The e2e cases' means to look at and click the window (tests/e2e/lib.sh) are
# used as they are; the simulator, the COM port and the clean-up are
# sim_com.sh's, sourced after it.
: "${TL_MONITOR:?}" "${TL_PROBE:?}" "${TL_CLOSE:?}"
source "$(dirname "$0")/../e2e/lib.sh"
lib_work=$WORK
source "$(dirname "$0")/sim_com.sh"
rm -rf "$lib_work"

# Windows paths for the program's folders (Wine's Z: is the Linux root): a
# path without a drive is not taken as the folder.
win_path() { printf 'Z:%s' "${1//\//\\}"; }
export XDG_CONFIG_HOME XDG_STATE_HOME XDG_CACHE_HOME
XDG_CONFIG_HOME=$(win_path "$WORK/config") XDG_STATE_HOME=$(win_path "$WORK/state") XDG_CACHE_HOME=$(win_path "$WORK/cache")

# ---------------------------------------------------------------- a GUI program
subsystem=$(objdump -p "$TL_MONITOR" | grep '^Subsystem' || true)
[[ "$subsystem" == *"(Windows GUI)"* ]] || fail "tarnlink.exe is not a GUI program: '$subsystem'"
ok "tarnlink.exe is a Windows GUI program"
wine_run version "$TL_MONITOR" --version
[ "$STATUS" -eq 0 ] || fail "--version: status $STATUS"
grep -q '^tarnlink [0-9]' "$WORK/version.out" || fail "--version printed '$(cat "$WORK/version.out")'"
wine_run unknown "$TL_MONITOR" --no-such-flag
[ "$STATUS" -eq 2 ] || fail "an unknown flag: status $STATUS"
grep -q "unknown argument '--no-such-flag'" "$WORK/unknown.err" || fail "an unknown flag said '$(cat "$WORK/unknown.err")'"
ok "its standard output and error reach the files it was given: '$(head -n 1 "$WORK/version.out" | tr -d '\r')', '$(head -n 1 "$WORK/unknown.err")'"

# ---------------------------------------------------------------- connected
start_sim
sim_cmd "temp 3117"  # 38.7 C, never the simulator's own 25.1
"$TL_WINE_RUN" "$TL_MONITOR" --port "$TL_COM" >"$WORK/mon.out" 2>"$WORK/mon.err" {SIM_FD}>&- &
MON_PID=$!
MORE_PIDS=$MON_PID
# The window of Wine's process: found by its title on the case's own display.
window_shown() {
  WIN=$(xdotool search --onlyvisible --name '^Monitor KOLT-4' 2>/dev/null | head -n 1 || true)
  [ -n "$WIN" ] && return 0
  running "$MON_PID" || fail "the program ended before its window showed: $(cat "$WORK/mon.err")"
  return 1
}
wait_until 60 window_shown || fail "no window within 60 s"
wait_until 20 title_is "Monitor KOLT-4 (connected)" || fail "title '$(title)'"
ok "the window says '$(title)'"

# Keep-alive every 3 s, as the simulator received them.
keepalives() { [ "$(sim_rx_count '55 53 ok')" -ge "$1" ]; }
wait_until 20 keepalives 1 || fail "no keep-alive; received: $(sim_rx)"
n=$(sim_rx_count '55 53 ok')
wait_until 10 keepalives $((n + 1)) || fail "no keep-alive after the first"
t1=$(now_ms)
wait_until 10 keepalives $((n + 3)) || fail "no third keep-alive"
gap=$(($(now_ms) - t1))
[ "$gap" -ge 4500 ] && [ "$gap" -le 9000 ] || fail "two keep-alive intervals took $gap ms, not about 6 s"
ok "keep-alives about 3 s apart (two intervals in $gap ms)"

# ---------------------------------------------------------------- temperature from the menu
probe --placeholder "$TL_COM"
menu TEMPERATURE
wait_until 10 sim_saw '00 02 FF FF FF FF 54 52 ok' || fail "no temperature request; received: $(sim_rx)"
WAIT_STEP=0.3 wait_until 15 panel_has ': *38\.7 *C' || fail "panel: $(panel_text)"
ok "the panel reads '$(panel_text | grep -E ': *38\.7 *C')'"

# ---------------------------------------------------------------- close
# The processes other than the simulator with the pseudo-terminal open.
port_holders() {
  local target
  target=$(readlink -f "$WORK/port")
  { find /proc/[0-9]*/fd -maxdepth 1 -lname "$target" 2>/dev/null || true; } |
    cut -d/ -f3 | sort -u | { grep -vx "$SIM_PID" || true; }
}
[ -n "$(port_holders)" ] || fail "no Wine process holds the simulator's port while connected"
close_window
MORE_PIDS=""
[ "$MON_STATUS" -eq 0 ] || fail "closing the window: status $MON_STATUS"
ok "closing the window ended the program with status 0 after $MON_EXIT_MS ms"
no_holders() { [ -z "$(port_holders)" ]; }
wait_until 10 no_holders || fail "the port is still held by $(port_holders)"
ok "nothing but the simulator holds its port"

[ -n "$(find "$WORK/config" -type f 2>/dev/null)" ] || fail "no preferences in the case's folder"
[ -n "$(find "$WORK/state" -type f 2>/dev/null)" ] || fail "no journal in the case's folder"
ok "preferences and journal in the case's own folders"
