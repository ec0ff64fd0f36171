#!/usr/bin/env bash
# headless-unattended-test.sh SOURCE_DIR BUILD_DIR PROGRAMS_DIR (where CMake put TarvoSetup.exe and its siblings)
# An unattended install where no window can be opened at all (as under a
# service or a deployment tool's session): a prefix of its own, booted and
# run without any X display. "/S" and "<Unattended>" install the files, write
# the uninstall record and end with 0; "<Silent>", which shows its pages,
# cannot run there and installs nothing.
set -euo pipefail
src=$1 build=$2 programs=$3
. "$src/tests/support/wine-private-prefix.sh" "$build" headless

# shellcheck source=tests/app/pack-helpers.sh
. "$src/tests/app/pack-helpers.sh"

project="Headless $name"
uninstall_key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$project"
has_uninstall_key() { wine reg query "$uninstall_key" /v UninstallString >/dev/null 2>&1; }
printf '[Project Name]\r\n%s\r\n[Install To]\r\nC:\\%s\\dest\r\n[CopyFile]\r\ndata.bin\r\n<Destination>\\data.bin\r\n' \
  "$project" "$name" >"$work/setup.dat"
head -c 50000 /dev/urandom >"$work/data.bin"
cp "$programs/TarvoSetup.exe" "$work/setup.exe"
for f in "$work/setup.dat" "$work/data.bin" "$programs/TarvoUninstall.exe"; do pack "$f" "$work/setup.exe"; done

for arguments in "/S" "<Unattended>"; do
  rm -rf "$work/dest"
  wine "$work/setup.exe" "$arguments" >"$work/out.log" 2>&1 && status=0 || status=$?
  check "$arguments ends with 0 without a display (was $status)" [ "$status" -eq 0 ]
  check "$arguments installs the file whole" cmp -s "$work/data.bin" "$work/dest/data.bin"
  check "$arguments writes the uninstall key" has_uninstall_key
done

rm -rf "$work/dest"
wine "$work/setup.exe" "<Silent>" >"$work/out.log" 2>&1 && status=0 || status=$?
check "<Silent> without a display does not end as installed (was $status)" [ "$status" -ne 0 ]
check "<Silent> without a display installs nothing" [ ! -e "$work/dest/data.bin" ]

# The uninstall record of this project goes again.
wine reg delete "$uninstall_key" /f >/dev/null 2>&1 || true
[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
