#!/usr/bin/env bash
# interrupted-install-test.sh SOURCE_DIR BUILD_DIR PROGRAMS_DIR (where CMake put TarvoSetup.exe and its siblings)
# Real faults against a real installer, in the build tree's prefix (the
# session of tools/wine-session):
#  1. killed by its process id the moment its destination starts to change
#     (the new copy beside it appears): the destination is afterwards the
#     whole old file or the whole new one, never a part; the next run
#     installs it whole and leaves nothing beside it nor any work directory;
#     killed while a new file (nothing there before) is written: the file is
#     whole or gone;
#  2. a full disk (a 3 MB tmpfs mapped as a drive; skipped with the reason
#     where mounting is refused): the old file stays as it was, nothing is
#     left beside it, the message is the disk-full one and the exit code 3;
#     the same drive read-only gives the access-denied message.
set -euo pipefail
src=$1 build=$2 programs=$3
# shellcheck source=tests/support/wine-shell-test.sh
. "$src/tests/support/wine-shell-test.sh" "$build" interrupted
skipped=
mount_point="" drive_link=""
cleanup() {
  if [ -n "$drive_link" ]; then rm -f "$drive_link"; fi
  if [ -n "$mount_point" ]; then umount "$mount_point" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The temporary folder of the prefix's user, as Windows gives it.
temp_dir=$(ls -d "$drive_c"/users/*/Temp | head -1)
# The work directories of this test's installer (other tests may run
# installers in the same prefix meanwhile).
own_work_dirs() {
  grep -l "Interrupted $name" "$temp_dir"/[Tt][Vv][Ii]*/setup.dat 2>/dev/null | xargs -r -n1 dirname || true
}

# shellcheck source=tests/app/pack-helpers.sh
. "$src/tests/app/pack-helpers.sh"

# make_installer INSTALLER DESTINATION_FOLDER PAYLOAD
make_installer() {
  local installer=$1 folder=$2 payload=$3
  printf '[Project Name]\r\nInterrupted %s\r\n[Install To]\r\n%s\r\n[CopyFile]\r\nbig.bin\r\n<Destination>\\big.bin\r\n' \
    "$name" "$folder" >"$work/setup.dat"
  cp "$programs/TarvoSetup.exe" "$installer"
  pack "$work/setup.dat" "$installer"
  cp "$payload" "$work/big.bin"
  pack "$work/big.bin" "$installer"
}

# ---- 1. Killed while the destination changes --------------------------------
dest="$work/dest"
mkdir -p "$dest"
# The new file beside a destination in FOLDER (destination + ".~new" and a tag).
beside_of() { find "$1" -maxdepth 1 -name 'big.bin.~new*' -printf '%p\n' 2>/dev/null | head -1; }
head -c 3000 /dev/urandom >"$work/old.bin"
head -c 60000000 /dev/urandom >"$work/new.bin"
cp "$work/old.bin" "$dest/big.bin"
make_installer "$work/setup.exe" "C:\\$name\\dest" "$work/new.bin"

wine "$work/setup.exe" "<Silent>" >/dev/null 2>&1 &
pid=$!
for _ in $(seq 1 6000); do
  if [ -n "$(beside_of "$dest")" ] || ! cmp -s "$dest/big.bin" "$work/old.bin"; then break; fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.005
done
kill -KILL "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
if cmp -s "$dest/big.bin" "$work/old.bin"; then
  echo "killed before the replacement: the old file is in place"
  beside=$(beside_of "$dest")
  if [ -n "$beside" ]; then
    echo "  (the new copy beside it had $(stat -c %s "$beside") of $(stat -c %s "$work/new.bin") bytes)"
  fi
  killed_dirs=$(own_work_dirs)
  check "the killed run left its work directory" [ -n "$killed_dirs" ]
elif cmp -s "$dest/big.bin" "$work/new.bin"; then
  echo "killed after the replacement: the new file is in place"
else
  check "the destination is the whole old or the whole new file" false
fi

wine "$work/setup.exe" "<Silent>" >/dev/null 2>&1 && status=0 || status=$?
check "the next run ends with 0 (was $status)" [ "$status" -eq 0 ]
check "the next run installs the whole new file" cmp -s "$dest/big.bin" "$work/new.bin"
check "nothing is left beside the destination" [ -z "$(beside_of "$dest")" ]
check "no work directory of this installer is left" [ -z "$(own_work_dirs)" ]

# ---- 1b. Killed while a new file is written (nothing there before) ---------
# The new file is written beside its destination, marked from its creation
# to go when its handle closes, and gets the destination as a further name
# once it is whole: killed part way, neither name is left, never a part of a
# file.
rm -f "$dest/big.bin"
wine "$work/setup.exe" "<Silent>" >/dev/null 2>&1 &
pid=$!
for _ in $(seq 1 6000); do
  if [ -e "$dest/big.bin" ] || [ -n "$(beside_of "$dest")" ]; then break; fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.005
done
written=$(stat -c %s "$dest/big.bin" 2>/dev/null || echo none)
kill -KILL "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
# The server closes the killed process's handles, and with the last one a
# file marked to go goes: until then a part of it may still be there.
for _ in $(seq 1 500); do
  { [ -e "$dest/big.bin" ] && ! cmp -s "$dest/big.bin" "$work/new.bin"; } || [ -n "$(beside_of "$dest")" ] || break
  sleep 0.02
done
echo "killed with $written bytes of the new file written"
if [ -e "$dest/big.bin" ]; then
  check "a new file killed part way is the whole file or gone" cmp -s "$dest/big.bin" "$work/new.bin"
else
  echo "killed while writing: nothing is at the destination"
fi
check "a new file killed part way leaves nothing beside its destination" [ -z "$(beside_of "$dest")" ]
wine "$work/setup.exe" "<Silent>" >/dev/null 2>&1 && status=0 || status=$?
check "the run after it ends with 0 (was $status)" [ "$status" -eq 0 ]
check "the run after it installs the whole new file" cmp -s "$dest/big.bin" "$work/new.bin"

# ---- 2. A full disk ----------------------------------------------------------
# Below the test's own folder, where tests/support/test-folder unmounts what
# a killed run left mounted.
mount_point="${TARVO_TEST_DIR:-$work}/small"
mkdir -p "$mount_point"
if ! mount -t tmpfs -o size=3m tmpfs "$mount_point" 2>"$work/mount.err"; then
  echo "SKIP full disk: cannot mount a tmpfs here ($(cat "$work/mount.err"))"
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
  mkdir -p "$mount_point/dest"
  head -c 1000 /dev/urandom >"$work/small-old.bin"
  cp "$work/small-old.bin" "$mount_point/dest/big.bin"
  head -c 5000000 /dev/urandom >"$work/large.bin"
  make_installer "$work/full-table.exe" "${letter^^}:\\dest" "$work/large.bin"
  # In the layout before the check table, which carries no expanded sizes:
  # the space check before the install cannot judge it, so the install
  # itself meets the full disk.
  python3 "$src/tests/archive/mutate.py" without-table "$work/full-table.exe" "$work/full.exe"
  run_cmd "\"C:\\$name\\full.exe\" ^<Silent^> ^<Unattended^> ^<Log^>\"C:\\$name\\full.log\"" && status=0 || status=$?
  check "a full disk ends with 3, incomplete (was $status)" [ "$status" -eq 3 ]
  check "the old file on the full disk is as it was" cmp -s "$mount_point/dest/big.bin" "$work/small-old.bin"
  check "nothing is left beside it" [ -z "$(beside_of "$mount_point/dest")" ]
  check "the message says the disk might be full" grep -q "disk might be full" "$work/full.log"

  # The same drive read-only: its own message, the file as it was.
  rm -f "$mount_point"/dest/big.bin.~new*
  mount -o remount,ro "$mount_point"
  run_cmd "\"C:\\$name\\full.exe\" ^<Silent^> ^<Unattended^> ^<Log^>\"C:\\$name\\ro.log\"" && status=0 || status=$?
  check "a read-only drive ends with 3, incomplete (was $status)" [ "$status" -eq 3 ]
  check "the old file on the read-only drive is as it was" cmp -s "$mount_point/dest/big.bin" "$work/small-old.bin"
  check "the message says access is denied or read-only" grep -q "access is denied or the disk is read-only" "$work/ro.log"
fi

echo "$failures check(s) failed"
[ "$failures" -eq 0 ] || exit 1
# Everything else ran: the full disk is reported to ctest as skipped.
[ -z "$skipped" ] || exit 77
