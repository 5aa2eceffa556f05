# Builds the Debian package into a temporary folder and checks it: lintian,
# the validators, its control fields, file list and permissions, the udev
# rule, and the unpacked program (--version, then the first start).
set -euo pipefail
: "${TL_BUILD:?}" "${TL_SOURCE:?}" "${TL_VERSION:?}"
# The rule belongs in udev's own folder, whatever the prefix.
TL_UDEV_RULE="$(pkg-config --variable=udevdir udev 2>/dev/null || echo /lib/udev)/rules.d/70-kolt4.rules"

OUT=$(mktemp -d /tmp/tarnlink-package.XXXXXX)
trap 'rm -rf "$OUT"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
ok() { echo "ok: $*"; }

start=$SECONDS
cpack --config "$TL_BUILD/CPackConfig.cmake" -G DEB -B "$OUT" >"$OUT/cpack.log" 2>&1 ||
  { cat "$OUT/cpack.log"; fail "cpack failed"; }
deb="$OUT/tarnlink_${TL_VERSION}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$OUT")"
ok "built $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB) in $((SECONDS - start)) s"

# ---------------------------------------------------------------- lintian
start=$SECONDS
lintian --fail-on error,warning --display-info "$deb" >"$OUT/lintian.log" 2>&1 ||
  { cat "$OUT/lintian.log"; fail "lintian found errors or warnings"; }
grep -v '^running with root privileges' "$OUT/lintian.log" || true
ok "lintian: no errors, no warnings ($((SECONDS - start)) s)"

# ---------------------------------------------------------------- control
depends=$(dpkg-deb -f "$deb" Depends)
names=$(tr ',' '\n' <<<"$depends" | awk '{print $1}')
for lib in libc6 libstdc++6 libglfw3 libserialport0 libfreetype6; do
  grep -qxF -- "$lib" <<<"$names" || fail "Depends lacks $lib: $depends"
done
ok "Depends from the binaries: $depends"
recommends=$(dpkg-deb -f "$deb" Recommends)
[ "$recommends" = "xdg-utils" ] || fail "Recommends: '$recommends', not xdg-utils (xdg-open opens the journal's folder)"
ok "Recommends: $recommends"
grep -q 'udevadm control --reload-rules' <<<"$(dpkg-deb -I "$deb" postinst)" || fail "postinst does not reload udev's rules"
ok "postinst reloads udev's rules"
# A postrm would keep the removed package in dpkg's "rc" state until a purge.
control_files=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' ')
[ "$control_files" = "control md5sums postinst " ] || fail "control archive holds: $control_files"
ok "no maintainer script but postinst, so no rc state after removal"

# ---------------------------------------------------------------- files
listing=$(dpkg-deb -c "$deb")
udev_rule=".$TL_UDEV_RULE"
expected=(
  ./usr/bin/tarnlink
  ./usr/bin/tarnlink-cli
  ./usr/bin/kolt4sim
  ./usr/share/applications/org.kolt4.monitor.desktop
  ./usr/share/metainfo/org.kolt4.monitor.metainfo.xml
  ./usr/share/icons/hicolor/scalable/apps/org.kolt4.monitor.svg
  "$udev_rule"
  ./usr/share/man/man1/tarnlink.1.gz
  ./usr/share/man/man1/tarnlink-cli.1.gz
  ./usr/share/man/man1/kolt4sim.1.gz
  ./usr/share/doc/tarnlink/copyright
  ./usr/share/doc/tarnlink/changelog.gz
  ./usr/share/doc/tarnlink/THIRD-PARTY-NOTICES
)
for size in 16 24 32 48 64 128 256 512; do
  expected+=("./usr/share/icons/hicolor/${size}x$size/apps/org.kolt4.monitor.png")
done
for f in "${expected[@]}"; do
  grep -q " $f\$" <<<"$listing" || fail "the package lacks $f"
done
ok "all ${#expected[@]} files in the package"
# Owner root, programs 0755, other files 0644, folders 0755.
bad=$(awk '$2 != "root/root" ||
  ($1 ~ /^d/ && $1 != "drwxr-xr-x") ||
  ($1 ~ /^-/ && $6 ~ /^\.\/usr\/bin\// && $1 != "-rwxr-xr-x") ||
  ($1 ~ /^-/ && $6 !~ /^\.\/usr\/bin\// && $1 != "-rw-r--r--")' <<<"$listing")
[ -z "$bad" ] || fail "owner or mode: $bad"
ok "owned by root, modes 0755 and 0644"

ROOT="$OUT/root"
dpkg-deb -x "$deb" "$ROOT"
for size in 16 24 32 48 64 128 256 512; do
  got=$(identify -format '%wx%h' "$ROOT/usr/share/icons/hicolor/${size}x$size/apps/org.kolt4.monitor.png")
  [ "$got" = "${size}x$size" ] || fail "the ${size}x$size icon is $got"
done
ok "icons have their folders' sizes"
grep -q "^\.TH TARNLINK 1 .* \"tarnlink $TL_VERSION\"" <<<"$(zcat "$ROOT/usr/share/man/man1/tarnlink.1.gz")" ||
  fail "the manual page does not carry the version"
ok "manual page of version $TL_VERSION"

# ---------------------------------------------------------------- validators
desktop="$ROOT/usr/share/applications/org.kolt4.monitor.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
ok "desktop-file-validate"
for key in Name GenericName Comment Categories Icon StartupWMClass; do
  grep -q "^$key=." "$desktop" || fail "the desktop entry has no $key"
done
grep -qx 'Icon=org.kolt4.monitor' "$desktop" || fail "the desktop entry's icon is not the installed one"
metainfo="$ROOT/usr/share/metainfo/org.kolt4.monitor.metainfo.xml"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
grep -q "<release version=\"$TL_VERSION\" date=\"[0-9-]*\"" "$metainfo" || fail "the metainfo lacks release $TL_VERSION"
grep -q '<screenshot type="default">' "$metainfo" && grep -q '<project_license>MIT</project_license>' "$metainfo" ||
  fail "the metainfo lacks a screenshot or the license"
ok "appstreamcli validate --no-net; release $TL_VERSION, screenshot, license"

# ---------------------------------------------------------------- udev rule
rule="$ROOT$TL_UDEV_RULE"
rule_lines=$(grep -v '^#' "$rule" | grep -v '^$')
want='SUBSYSTEM=="tty", ATTRS{idVendor}=="0483", ATTRS{idProduct}=="a26a", TAG+="uaccess", ENV{ID_MM_DEVICE_IGNORE}="1"'
[ "$rule_lines" = "$want" ] || fail "the udev rule is '$rule_lines'"
ok "udev rule: the match for 0483:a26a, uaccess and ModemManager's ignore"
# Numbered before 73-seat-late.rules, which turns the uaccess tag into access.
[[ "$(basename "$rule")" < "73-seat-late.rules" ]] || fail "$(basename "$rule") sorts after 73-seat-late.rules"
# udevadm test reads the rule as udev would, from /etc/udev/rules.d in a
# private mount namespace (needs root); elsewhere each token is parsed here.
dev=$(ls -d /sys/class/tty/* 2>/dev/null | head -n 1 || true)
if [ -n "$dev" ] && [ -d /etc/udev/rules.d ] && command -v udevadm >/dev/null &&
  unshare --mount true 2>/dev/null; then
  mkdir "$OUT/rules.d"
  cp "$rule" "$OUT/rules.d/"
  unshare --mount sh -c 'mount --bind "$1" /etc/udev/rules.d && udevadm test --action=add "$2"' \
    sh "$OUT/rules.d" "$dev" >"$OUT/udevadm.log" 2>&1 || true
  name="/etc/udev/rules.d/$(basename "$rule")"
  grep -q "Reading rules file: $name" "$OUT/udevadm.log" || { tail -n 20 "$OUT/udevadm.log"; fail "udevadm test did not read the rule"; }
  ! grep "^$name:" "$OUT/udevadm.log" || fail "udevadm test rejects the rule"
  ok "udevadm test reads the rule without complaint"
else
  IFS=',' read -ra tokens <<<"$rule_lines"
  for t in "${tokens[@]}"; do
    t=${t# }
    [[ "$t" =~ ^[A-Z_]+(\{[A-Za-z_]+\})?(==|!=|=|\+=|-=|:=)\"[^\"]*\"$ ]] || fail "udev rule token '$t' does not parse"
  done
  ok "udev rule tokens parse (udevadm test needs root and a mount namespace)"
fi

# ---------------------------------------------------------------- the program
[ "$("$ROOT/usr/bin/tarnlink" --version)" = "tarnlink $TL_VERSION" ] || fail "the packaged tarnlink --version"
[ "$("$ROOT/usr/bin/kolt4sim" --version)" = "kolt4sim $TL_VERSION" ] || fail "the packaged kolt4sim --version"
[ "$("$ROOT/usr/bin/tarnlink-cli" --version)" = "tarnlink-cli $TL_VERSION" ] || fail "the packaged tarnlink-cli --version"
ok "the packaged programs print version $TL_VERSION"
echo "-- first start of the packaged program"
TL_MONITOR="$ROOT/usr/bin/tarnlink" TL_SIM="$ROOT/usr/bin/kolt4sim" TL_DESKTOP="$desktop" bash "$TL_SOURCE/tests/e2e/first_start.sh" ||
  fail "the packaged program's first start"
