# Sourced by the tests that hold the two drawing paths side by side (the
# toolkit's showcase, the monitor's window): compare_paths checks a software
# screenshot against the OpenGL one of the same state.
#
# Every pixel must be within 1/255 per channel of the other path's, except
# pixels on an anti-aliased edge (where the OpenGL image is not uniform in the
# 3 x 3 pixels around it): those are named in the output, at most
# PATHS_EDGE_PERMILLE of the window's pixels and at most PATHS_EDGE_MAX apart
# per channel.
PATHS_EDGE_MAX=4       # /255, per channel
PATHS_EDGE_PERMILLE=1  # of the window's pixels

# compare_paths NAME DIR: DIR/NAME-software.png against DIR/NAME-gl.png. The
# difference, the edge map and the report stay in DIR. Prints the report,
# with "FAIL: " lines for what is out of bounds; status 1 if there is any.
compare_paths() {
  local name=$1 dir=$2
  local gl="$dir/$name-gl.png" sw="$dir/$name-software.png"
  local gs ss
  gs=$(identify -format %wx%h "$gl") ss=$(identify -format %wx%h "$sw")
  [ "$gs" = "$ss" ] || { echo "FAIL: $name: OpenGL ${gs}, software ${ss}"; return 1; }
  # Per pixel: the largest channel difference, and how much the OpenGL image
  # varies in the 3 x 3 pixels around it (an edge where it does).
  convert "$gl" "$sw" -compose difference -composite -separate -evaluate-sequence max "$dir/$name-diff.png"
  convert "$gl" \( -clone 0 -morphology Dilate Square:1 \) \( -clone 0 -morphology Erode Square:1 \) \
    -delete 0 -compose difference -composite -separate -evaluate-sequence max "$dir/$name-edges.png"
  paste -d' ' <(convert "$dir/$name-diff.png" -depth 8 txt:- | tail -n +2) \
    <(convert "$dir/$name-edges.png" -depth 8 txt:- | tail -n +2) |
    awk -v name="$name" -v emax="$PATHS_EDGE_MAX" -v share="$PATHS_EDGE_PERMILLE" -v size="$gs" '
      function level(s) { sub(/^[^(]*\(/, "", s); sub(/[,)].*$/, "", s); return s + 0 }
      {
        d = level($2); e = level($6)
        if (d > worst) worst = d
        if (d <= 1) next
        if (e == 0) { flat++; if (flat <= 5) where = where " " $1 " by " d; next }
        edge++
        if (d > emax) { over++; if (over <= 5) far = far " " $1 " by " d }
        if (edge <= 8) named = named " " $1 "(" d ")"
      }
      END {
        split(size, wh, "x"); total = wh[1] * wh[2]
        printf "%s: %d of %d pixels differ by more than 1/255, all on edges: %s%s\n", name, edge + flat, total,
          (flat ? "no" : "yes"), (edge ? "; e.g." named : "")
        printf "%s: largest difference %d/255\n", name, worst
        if (flat) { printf "FAIL: %s: %d pixels off the edges differ:%s\n", name, flat, where }
        if (over) { printf "FAIL: %s: %d edge pixels differ by more than %d/255:%s\n", name, over, emax, far }
        if (edge * 1000 > share * total) printf "FAIL: %s: %d edge pixels differ, more than %d per mille of %d\n", name, edge, share, total
      }' >"$dir/$name-report.txt"
  cat "$dir/$name-report.txt"
  ! grep -q '^FAIL: ' "$dir/$name-report.txt"
}
