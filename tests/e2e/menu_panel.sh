# "Temperature" and "Show log" from the menu: the panel shows the simulator's
# reading and log, time-stamped, the log one calendar month earlier.
source "$(dirname "$0")/lib.sh"

start_sim
write_prefs "{\"Port\":\"$SIM_PORT\"}"
start_monitor
wait_window
[ "$FIRST_TITLE" = "Monitor KOLT-4 (connected)" ] || fail "title '$FIRST_TITLE'"

probe --placeholder "$SIM_PORT"
day_before=$(date +%d.%m.%Y)
menu TEMPERATURE
wait_until 5 sim_saw '00 02 FF FF FF FF 54 52 ok' || fail "no temperature request; received: $(sim_rx)"
# OCR may read the blanks before the number and the unit as one or none.
wait_until 5 panel_has ': *25\.1 *C' || fail "panel: $(panel_text)"
line=$(panel_text | grep -E ': *25\.1 *C')
[[ "$line" =~ ^($DATE_RE):\ *25\.1\ *C$ ]] || fail "temperature line '$line'"
stamp_day=${BASH_REMATCH[1]%% *}
[ "$stamp_day" = "$day_before" ] || [ "$stamp_day" = "$(date +%d.%m.%Y)" ] || fail "stamped $stamp_day, today is $day_before"
ok "temperature line '$line'"

sim_cmd "event reset"
sim_cmd "event power"
sim_cmd log
wait_until 5 grep -Eq '^log [0-9]+:reset [0-9]+:power$' "$WORK/sim.out" || fail "the simulator's log: $(grep '^log' "$WORK/sim.out")"
read -r _ reset power <<<"$(grep -E '^log ' "$WORK/sim.out" | tail -n 1 | tr ':' ' ' | awk '{print $1, $2, $4}')"
# The event's local time, then the same wall-clock time one month earlier.
month_earlier() { date -d "$(date -d "@$1" '+%Y-%m-%d %H:%M:%S') 1 month ago" '+%d.%m.%Y %H:%M:%S'; }
want_reset="$(month_earlier "${reset% *}"): Reset"
want_power="$(month_earlier "${power}"): Power"

# The panel is wider now, which may move the menu.
probe --placeholder "$SIM_PORT" --columns 28
menu SHOW_LOG
wait_until 5 sim_saw '00 02 FF FF FF FF 4C 4A ok' || fail "no log request; received: $(sim_rx)"
log_shown() { local t; t=$(panel_text); grep -qF "$want_reset" <<<"$t" && grep -qF "$want_power" <<<"$t"; }
wait_until 5 log_shown || fail "want '$want_reset' and '$want_power'; panel: $(panel_text)"
ok "log lines '$want_reset' and '$want_power'"
