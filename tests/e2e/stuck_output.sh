# Standard output on a terminal that nobody reads, full from the start, while
# device nodes come and go in /dev every 70 ms for 20 s (each change a rescan
# and its lines): the window still answers (the menu opens, a temperature
# reaches the panel), and its close ends the process within 1 s, status 0.
#
# The nodes are made in a private mount namespace, on a /dev of its own, so no
# other program on the machine sees them.
if [ -z "${TL_PRIVATE_DEV:-}" ]; then
  unshare --mount --propagation private true 2>/dev/null || { echo "SKIP: no private mount namespace here"; exit 77; }
  TL_PRIVATE_DEV=1 exec unshare --mount --propagation private bash "$0" "$@"
fi
# A /dev of this namespace's own: a tmpfs with the real device nodes the
# programs need bound into it. The real /dev is reached through a bind that
# is gone again before anything else runs, so no clean-up can reach into it.
REALDEV=$(mktemp -d /tmp/tarnlink-realdev.XXXXXX)
mount --rbind /dev "$REALDEV" || { echo "FAIL: cannot bind /dev"; exit 1; }
if mount -t tmpfs -o mode=755 tl-dev /dev; then
  for n in null zero full random urandom tty; do
    [ -e "$REALDEV/$n" ] || continue
    touch "/dev/$n"
    mount --bind "$REALDEV/$n" "/dev/$n"
  done
  for d in pts shm; do
    mkdir "/dev/$d"
    mount --bind "$REALDEV/$d" "/dev/$d"
  done
  # New terminals come from the bound devpts: a ptmx node finds its devpts
  # beside itself, which a node bound on its own has not.
  ln -s pts/ptmx /dev/ptmx
  ln -s /proc/self/fd /dev/fd
  ln -s /proc/self/fd/0 /dev/stdin
  ln -s /proc/self/fd/1 /dev/stdout
  ln -s /proc/self/fd/2 /dev/stderr
  umount -R "$REALDEV" && rmdir "$REALDEV"
else
  umount -R "$REALDEV" && rmdir "$REALDEV"
  echo "FAIL: cannot mount a /dev of our own"
  exit 1
fi
[ -d "$REALDEV" ] && { echo "FAIL: the real /dev is still bound at $REALDEV"; exit 1; }

source "$(dirname "$0")/lib.sh"

start_sim
write_prefs "{\"Port\":\"$SIM_PORT\"}"
python3 "$(dirname "$0")/stuck_output.py" pty "$TL_MONITOR" 2>"$WORK/mon.err" {SIM_FD}>&- &
MON_PID=$!
wait_window
[ "$FIRST_TITLE" = "Monitor KOLT-4 (connected)" ] || fail "title '$FIRST_TITLE'"
[[ "$(readlink "/proc/$MON_PID/fd/1")" == /dev/pts/* ]] || fail "standard output is $(readlink "/proc/$MON_PID/fd/1")"
probe --placeholder "$SIM_PORT"
ok "connected, standard output on a full terminal nobody reads"

# USB-like nodes appear and go: a change every 70 ms for 20 s.
(
  end=$((SECONDS + 20)) i=0
  while [ "$SECONDS" -lt "$end" ]; do
    ln -s null "/dev/ttyUSB$((i % 3))"
    sleep 0.07
    rm -f "/dev/ttyUSB$((i % 3))"
    sleep 0.07
    i=$((i + 1))
  done
) &
CHURN=$!

# Lines of every rescan are queued: one thread, the sink's writer, waits in
# write(1, ...) on the terminal, and only that one.
writing_to_stdout() { grep -l '^1 0x1 ' /proc/"$MON_PID"/task/*/syscall 2>/dev/null | wc -l; }
wait_until 10 eval '[ "$(writing_to_stdout)" -eq 1 ]' || fail "$(writing_to_stdout) threads wait on standard output"
ok "one thread waits on standard output"

sleep 3
menu TEMPERATURE
wait_until 5 panel_has '25\.1 ?C' || fail "no temperature on the panel: $(panel_text)"
ok "while nodes change: the menu opens, the temperature reaches the panel"
[ "$(writing_to_stdout)" -le 1 ] || fail "$(writing_to_stdout) threads wait on standard output"

wait "$CHURN"
running "$MON_PID" || fail "the monitor ended"
open_menu
xdotool key Escape
ok "after 20 s of changes: the menu still opens"

close_window
[ "$MON_STATUS" -eq 0 ] || fail "exit status $MON_STATUS"
[ "$MON_EXIT_MS" -lt 1000 ] || fail "the process took $MON_EXIT_MS ms to end"
ok "closed: ended after $MON_EXIT_MS ms, status 0"
