# The manual's simulator recipe typed into an interactive shell (bash with job
# control on a pseudo-terminal): the simulator in the background keeps
# running though the terminal is not its own, the window started after it
# shows "(connected)" and the temperature the simulator answers, and its log,
# empty, as "The event log is empty".
source "$(dirname "$0")/lib.sh"

LINK="$WORK/kolt4"
export PATH="$(dirname "$TL_SIM"):$(dirname "$TL_MONITOR"):$PATH"
# The typist: starts bash -i on a terminal, types the recipe's two lines (the
# second once the first has made its link, as a person reads it first) and
# keeps what the terminal shows.
python3 - "$LINK" "$WORK/term.out" >"$WORK/typist.out" 2>&1 <<'PY' &
import os, pty, select, sys, time
link, out = sys.argv[1], sys.argv[2]
pid, fd = pty.fork()
if pid == 0:
    os.execvp("bash", ["bash", "--norc", "--noprofile", "-i"])
print(pid, flush=True)
log = open(out, "wb")
def pump(secs):
    end = time.monotonic() + secs
    while time.monotonic() < end:
        r, _, _ = select.select([fd], [], [], 0.05)
        if r:
            try:
                data = os.read(fd, 4096)
            except OSError:
                sys.exit(0)
            if not data:
                sys.exit(0)
            log.write(data)
            log.flush()
pump(0.5)
os.write(fd, f"kolt4sim --pty-link {link} &\n".encode())
end = time.monotonic() + 10
while not os.path.lexists(link) and time.monotonic() < end:
    pump(0.05)
os.write(fd, f"tarnlink --port {link}\n".encode())
pump(3600)
PY
MORE_PIDS=$!
wait_until 5 test -s "$WORK/typist.out" || fail "no shell"
BASH_PID=$(head -n 1 "$WORK/typist.out")
MORE_PIDS="$MORE_PIDS $BASH_PID"
MORE_LOGS="$WORK/term.out $WORK/typist.out"

child() { ps -o pid=,comm= --ppid "$BASH_PID" | awk -v c="$1" '$2 == c { print $1 }'; }
wait_until 10 eval '[ -n "$(child kolt4sim)" ]' || fail "the shell started no simulator"
SIM_PID=$(child kolt4sim)
wait_until 10 eval '[ -n "$(child tarnlink)" ]' || fail "the shell started no window"
MON_PID=$(child tarnlink)
wait_window
wait_until 5 title_is "Monitor KOLT-4 (connected)" || fail "title '$(title)'"
state() { local s; s=$(cat "/proc/$1/stat"); s=${s##*) }; echo "${s%% *}"; }
[ "$(state "$SIM_PID")" != T ] || fail "the simulator was stopped by the terminal"
ok "connected; the simulator runs in the background ($(state "$SIM_PID"))"

probe --placeholder "$LINK"
menu TEMPERATURE
wait_until 5 panel_has ': *25\.1 *C' || fail "no answer: panel $(panel_text); terminal: $(tail -c 600 "$WORK/term.out")"
grep -q "rx 00 02 FF FF FF FF 54 " "$WORK/term.out" || fail "the terminal shows no temperature request"
ok "the simulator answers: the panel shows its temperature"
# Its log holds nothing yet: the panel says so rather than stay blank.
probe --placeholder "$LINK" --columns 28  # the panel is wider now, which may move the menu
menu SHOW_LOG
wait_until 5 panel_has 'event .og is empty' || fail "empty log: panel $(panel_text)"  # OCR reads l as 1
ok "an empty log: 'The event log is empty'"
# The window is the shell's child, not the script's: its end is seen, not its status.
"$TL_CLOSE" "$WIN" || fail "cannot send the close request"
wait_until 10 eval '! running "$MON_PID"' || fail "the window did not end after the close request"
MON_PID=""
