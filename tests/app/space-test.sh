#!/usr/bin/env bash
# space-test.sh SOURCE_DIR BUILD_DIR PROGRAMS_DIR (where CMake put TarvoSetup.exe and its siblings)
# The free space of the drives the files go to, checked before the install,
# run unattended in the build tree's prefix (the session of
# tools/wine-session): a drive with less free space than the files to be
# installed there (a 3 MB tmpfs mapped as a drive; skipped with the reason
# where mounting is refused) ends with exit 6 and a log line naming both
# figures, nothing written there; files that fit install; an installer
# without the check table is not judged.
set -euo pipefail
src=$1 build=$2 programs=$3
# shellcheck source=tests/support/wine-shell-test.sh
. "$src/tests/support/wine-shell-test.sh" "$build" space
skipped=
mount_point="" drive_link=""
cleanup() {
  if [ -n "$drive_link" ]; then rm -f "$drive_link"; fi
  if [ -n "$mount_point" ]; then umount "$mount_point" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=tests/app/pack-helpers.sh
. "$src/tests/app/pack-helpers.sh"
# shellcheck source=tests/app/payload-installer.sh
. "$src/tests/app/payload-installer.sh"

mkdir -p "$work/payload"
head -c 3000 /dev/urandom >"$work/payload/setup.bmp"

mount_point="${TARVO_TEST_DIR:-$work}/small"
mkdir -p "$mount_point"
if ! mount -t tmpfs -o size=3m tmpfs "$mount_point" 2>"$work/mount.err"; then
  echo "SKIP free space: cannot mount a tmpfs here ($(cat "$work/mount.err"))"
  mount_point=""
  skipped=1
else
  letter=""
  for l in m n o p q r s t u v w x y; do
    if [ ! -e "$WINEPREFIX/dosdevices/$l:" ]; then letter=$l; break; fi
  done
  [ -n "$letter" ] || { echo "no free drive letter"; exit 1; }
  drive_link="$WINEPREFIX/dosdevices/$letter:"
  ln -s "$mount_point" "$drive_link"
  head -c 5000000 /dev/urandom >"$work/payload/large.bin"
  head -c 1000000 /dev/urandom >"$work/payload/fits.bin"
  make_installer large.exe "${letter^^}:\\dest" large.bin
  status=$(install large.exe large)
  check "too little space: exit 6 (was $status)" [ "$status" -eq 6 ]
  check "too little space: nothing written to the drive" [ -z "$(ls -A "$mount_point")" ]
  check "too little space: the log names the space required" grep -q "Required: 6 MB" "$work/large.log"
  check "too little space: the log names the space available" grep -Eq "Available: [23] MB" "$work/large.log"
  # Without the table the sizes are unknown: the install starts, and the
  # full disk stops it (exit 3).
  python3 "$src/tests/archive/mutate.py" without-table "$work/large.exe" "$work/large-old.exe"
  status=$(install large-old.exe large-old)
  check "without the table: not judged, the disk fills (exit $status)" [ "$status" -eq 3 ]
  rm -rf "${mount_point:?}"/*
  make_installer fits.exe "${letter^^}:\\dest" fits.bin
  status=$(install fits.exe fits)
  check "a file that fits installs (exit $status)" [ "$status" -eq 0 ]
  check "a file that fits is in place" cmp -s "$work/payload/fits.bin" "$mount_point/dest/fits.bin"
fi

echo "$failures check(s) failed"
[ "$failures" -eq 0 ] || exit 1
[ -z "$skipped" ] || exit 77
