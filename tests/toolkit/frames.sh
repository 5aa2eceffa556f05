# The showcase's frames, read from its log ($log), for the toolkit's GUI
# tests: how many it has drawn, and a wait until it draws no more.
frames() { grep -c '^frame ' "$log" || true; }
more_frames_than() { [ "$(frames)" -gt "$1" ]; }
# The frame count is the one seen a step before (0.7 s apart).
frames_still() {
  local now
  now=$(frames)
  [ "$now" = "$last" ] && return 0
  last=$now
  return 1
}
# Waits (at most 15 s) until no frame has been drawn for 0.7 s: the events
# sent so far have been handled and drawn.
settle() {
  local last=""
  WAIT_STEP=0.7 wait_until 15 frames_still
}
# A widget's place as the showcase printed it last: X Y W H.
widget() { grep -E "^widget $1 " "$log" | tail -1 | cut -d' ' -f3-; }
