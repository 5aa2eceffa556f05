# The one wait of the project's shell scripts (tests, benchmarks, demo):
#   wait_until SECONDS COMMAND...
# true as soon as COMMAND succeeds, false once SECONDS (fractions allowed)
# have passed; it never samples once after a fixed sleep. It looks every
# 50 ms, or every WAIT_STEP seconds where a caller sets it for one call
# (`WAIT_STEP=0.3 wait_until 10 ...`: a check that takes a screenshot, or
# one that compares two looks a given time apart). The bound is kept to the
# microsecond (bash's EPOCHREALTIME, its decimal point the locale's), so a
# short one is never cut to the whole second before it.
wait_until() {
  local secs=$1 step=${WAIT_STEP:-0.05}
  shift
  local whole=${secs%%.*} frac=""
  [[ $secs == *.* ]] && frac=${secs#*.}
  frac=${frac}000000
  local end=$((10#${EPOCHREALTIME/[.,]/} + 10#${whole:-0} * 1000000 + 10#${frac:0:6}))
  until "$@"; do
    [ $((10#${EPOCHREALTIME/[.,]/})) -lt "$end" ] || return 1
    sleep "$step"
  done
}
