#!/usr/bin/env bash
# record-faults-test.sh SOURCE_DIR BUILD_DIR PROGRAMS_DIR
# Real faults against the uninstall record of a real installer, in the build
# tree's prefix (the session of tools/wine-session):
#  1. killed by its process id while the new script copy is being written
#     (the file beside the copy appears): the earlier record (copy and key)
#     is as it was and still uninstalls; the next run writes it anew and
#     leaves nothing beside it;
#  2. the new copy meets a full disk (the file beside the copy lies on a
#     3 MB tmpfs through a symbolic link in the system folder; skipped,
#     exit 77, where mounting is refused): exit code 3, the log says the
#     disk is full, the earlier copy and key are as they were, nothing is
#     left beside the copy.
set -euo pipefail
src=$1 build=$2 programs=$3
# shellcheck source=tests/support/wine-shell-test.sh
. "$src/tests/support/wine-shell-test.sh" "$build" record-faults
project="Record Faults $name"
system="$drive_c/windows/system32"
copy="$system/TarvoUninstall-$project.dat"
key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$project"
mount_point="" spill_link=""
cleanup() {
  if [ -n "$spill_link" ]; then rm -f "$spill_link"; fi
  if [ -n "$mount_point" ]; then umount "$mount_point" 2>/dev/null || true; fi
  rm -f "$copy" "$copy.~new" "$system/TarvoUninstall-$project.bmp"
  wine reg delete "$key" /f >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
registry_value() {  # registry_value NAME: the data of a value of the key, or nothing
  wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_SZ *//p"
}

# shellcheck source=tests/app/pack-helpers.sh
. "$src/tests/app/pack-helpers.sh"

# A script long enough that its copy takes a while to write: 400,000
# [UninstallAction] pairs the worker passes over (about 12 MB).
{
  printf '[Project Name]\r\n%s\r\n[Install To]\r\nC:\\%s\\first\r\n' "$project" "$name"
  printf '[CopyFile]\r\nfile.txt\r\n<Destination>\\file.txt\r\n'
  awk 'BEGIN { for (i = 0; i < 400000; ++i) printf "[UninstallAction]\r\nC:\\none.exe\r\n" }'
} >"$work/setup.dat"
printf 'payload' >"$work/file.txt"
cp "$programs/TarvoSetup.exe" "$work/setup.exe"
pack "$work/setup.dat" "$work/setup.exe"
pack "$work/file.txt" "$work/setup.exe"
pack "$programs/TarvoUninstall.exe" "$work/setup.exe"
install() {  # install FOLDER LOG: an unattended install into C:\<work>\FOLDER; its exit code
  run_cmd "\"C:\\$name\\setup.exe\" ^<Unattended^> ^<Log^>\"C:\\$name\\$2\" ^<InstallTo^>\"C:\\$name\\$1\""
}

install first first.log && status=0 || status=$?
check "the first install ends with 0 (was $status)" [ "$status" -eq 0 ]
check "it leaves a script copy" [ -f "$copy" ]
cp "$copy" "$work/earlier.dat"
earlier_command=$(registry_value UninstallString)
check "and a key naming it" [ -n "$earlier_command" ]

# ---- 1. Killed while the new copy is written --------------------------------
# Into the proposed folder (the first one): a copy cut short would differ.
wine "$work/setup.exe" "<Unattended>" >/dev/null 2>&1 &
pid=$!
for _ in $(seq 1 12000); do
  if [ -e "$copy.~new" ]; then break; fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.005
done
kill -KILL "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
if [ -e "$copy.~new" ]; then
  echo "killed while the new copy was written ($(stat -c %s "$copy.~new") bytes of it)"
  check "the earlier copy is as it was" cmp -s "$copy" "$work/earlier.dat"
  check "the key still names the earlier copy" [ "$(registry_value UninstallString)" = "$earlier_command" ]
else
  echo "the run ended before it could be killed while writing the copy; the rest still holds"
fi
install third third.log && status=0 || status=$?
check "the next run ends with 0 (was $status)" [ "$status" -eq 0 ]
check "it leaves nothing beside the copy" [ ! -e "$copy.~new" ]
check "its key names its folder" [ "$(registry_value InstallTo)" = "C:\\$name\\third" ]
cp "$copy" "$work/earlier.dat"

# ---- 2. The new copy meets a full disk --------------------------------------
mount_point="$work/small"
mkdir -p "$mount_point"
if ! mount -t tmpfs -o size=3m tmpfs "$mount_point" 2>"$work/mount.err"; then
  echo "SKIP full disk: cannot mount a tmpfs here ($(cat "$work/mount.err"))"
  mount_point=""
  skipped=1
else
  skipped=0
  : >"$mount_point/spill.dat"
  head -c 4000000 /dev/zero >"$mount_point/fill" 2>/dev/null || true
  spill_link="$copy.~new"
  ln -s "$mount_point/spill.dat" "$spill_link"
  install full full.log && status=0 || status=$?
  check "a full disk under the new copy ends with 3, incomplete (was $status)" [ "$status" -eq 3 ]
  check "the log says the disk is full" grep -q "could not be saved, as the disk is full" "$work/full.log"
  check "the log says no record was written" grep -q "no uninstall entry was written" "$work/full.log"
  check "the earlier copy is as it was" cmp -s "$copy" "$work/earlier.dat"
  check "the key still names the earlier folder" [ "$(registry_value InstallTo)" = "C:\\$name\\third" ]
  # Wine deletes the file the link leads to; the link itself is the test's.
  check "nothing is left of the new copy" [ ! -e "$mount_point/spill.dat" ]
  rm -f "$spill_link"
  spill_link=""
fi

# ---- The earlier record still uninstalls -------------------------------------
quiet=$(registry_value QuietUninstallString)
quiet=${quiet//</^<}  # typed into cmd, the angle brackets need their carets
quiet=${quiet//>/^>}
run_cmd "$quiet" && status=0 || status=$?
check "the record uninstalls (exit $status)" [ "$status" -eq 0 ]
check "the installed file is gone" [ ! -e "$work/third/file.txt" ]
check "the script copy is gone" [ ! -e "$copy" ]

echo "$failures check(s) failed"
[ "$failures" -eq 0 ] || exit 1
[ "$skipped" -eq 0 ] || exit 77
