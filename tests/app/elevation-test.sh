#!/usr/bin/env bash
# elevation-test.sh SOURCE_DIR BUILD_DIR PROGRAMS_DIR RUN_LIMITED
# The programs ask for no rights in their manifests. Started with the
# limited half of an administrator's token (RunLimited.exe), a per-machine
# install and its uninstall start their own copy through the "runas" verb
# (seen in Wine's trace of ShellExecuteEx), with "<Elevated>" put first on
# the line, and end with the copy's exit code; pack mode, TarvoList, /? and
# a refused line ask for nothing, and tarvo.exe builds an installer. A
# prefix of its own, without a display.
set -euo pipefail
src=$1 build=$2 programs=$3 run_limited=$4
. "$src/tests/support/wine-private-prefix.sh" "$build" elevation
at="C:\\$name"
finish() {
  [ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
  echo "all checks passed"
}

# ---- The manifests -------------------------------------------------------
for program in TarvoSetup TarvoUninstall TarvoList tarvo; do
  manifest=$(strings -n 8 "$programs/$program.exe" | tr -d '\r\n' | grep -o '<assembly .*</assembly>' || true)
  check "$program carries a manifest" [ -n "$manifest" ]
  check "$program asks for no rights (asInvoker)" grep -q 'requestedExecutionLevel level="asInvoker"' <<<"$manifest"
  check "$program names the supported Windows versions" [ "$(grep -o '<supportedOS ' <<<"$manifest" | wc -l)" -eq 5 ]
done

cp "$run_limited" "$work/RunLimited.exe"
if ! wine "$work/RunLimited.exe" cmd /c exit 0 >/dev/null 2>"$work/probe.log"; then
  cat "$work/probe.log"
  echo "skipped: this Wine gives no limited token"
  finish
  exit 77
fi

# limited LINE: LINE run by cmd with the limited token (which every program
# it starts inherits), ShellExecuteEx traced into $work/trace.log; its exit code.
limited() {
  printf '@cd /d %s\r\n@%s\r\n@exit /b %%errorlevel%%\r\n' "$at" "$1" >"$work/run.cmd"
  WINEDEBUG=trace+exec wine "$work/RunLimited.exe" cmd /c "$at\\run.cmd" >"$work/run.log" 2>"$work/trace.log"
}
has_key() { wine reg query "$1" >/dev/null 2>&1; }
elevation_requests() { grep -c 'verb=L"runas"' "$work/trace.log" || true; }

# ---- Pack mode and TarvoList ask for nothing -----------------------------
project="Elevation $name"
uninstall_key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$project"
printf '[Project Name]\r\n%s\r\n[Install To]\r\n%s\\dest\r\n[CopyFile]\r\ndata.bin\r\n<Destination>\\data.bin\r\n' \
  "$project" "$at" >"$work/setup.dat"
head -c 20000 /dev/urandom >"$work/data.bin"
cp "$programs/TarvoSetup.exe" "$work/packer.exe"
cp "$programs/TarvoSetup.exe" "$work/setup.exe"
cp "$programs/TarvoUninstall.exe" "$work/TarvoUninstall.exe"
cp "$programs/TarvoList.exe" "$work/TarvoList.exe"
for entry in setup.dat data.bin TarvoUninstall.exe; do
  status=0
  limited "\"$at\\packer.exe\" ^<packthis^>\"$at\\$entry\" ^<packto^>\"$at\\setup.exe\" ^<Silent^>" || status=$?
  check "pack mode adds $entry with the limited token (exit $status)" [ "$status" -eq 0 ]
  check "pack mode asks for no elevation ($entry)" [ "$(elevation_requests)" -eq 0 ]
done
status=0
limited "\"$at\\TarvoList.exe\" list \"$at\\setup.exe\"" || status=$?
check "TarvoList lists the installer with the limited token (exit $status)" \
  bash -c '[ "$1" -eq 0 ] && grep -q data.bin "$2"' _ "$status" "$work/run.log"
check "TarvoList asks for no elevation" [ "$(elevation_requests)" -eq 0 ]

# The Windows build helper, with the stub's pack mode doing the packing
# (no tarvo.exe beside it), asks for nothing either.
mkdir -p "$work/helper"
cp "$programs/TarvoSetup.exe" "$programs/tarvo-check.exe" "$work/helper/"
cp "$src/tools/build-installer.cmd" "$work/build-installer.cmd"
status=0
limited "call \"$at\\build-installer.cmd\" \"$at\\helper\\TarvoSetup.exe\" \"$at\\helper.exe\" \"$at\\setup.dat\" \"$at\\data.bin\"" \
  || status=$?
check "build-installer.cmd builds with the limited token (exit $status)" \
  bash -c '[ "$1" -eq 0 ] && [ -f "$2" ]' _ "$status" "$work/helper.exe"
check "build-installer.cmd asks for no elevation" [ "$(elevation_requests)" -eq 0 ]

# tarvo.exe builds an installer with the limited token, in one run.
mkdir "$work/payload" "$work/kit"
cp "$work/setup.dat" "$work/data.bin" "$work/payload/"
cp "$programs/tarvo.exe" "$programs/TarvoSetup.exe" "$programs/TarvoUninstall.exe" "$work/kit/"
status=0
limited "\"$at\\kit\\tarvo.exe\" build \"$at\\built.exe\" \"$at\\payload\"" || status=$?
check "tarvo.exe builds with the limited token (exit $status)" \
  bash -c '[ "$1" -eq 0 ] && grep -q "^built " "$2"' _ "$status" "$work/run.log"
check "tarvo.exe asks for no elevation" [ "$(elevation_requests)" -eq 0 ]

# ---- A per-machine install: the elevated copy does it ---------------------
for line in "/S /?" "/S /D=$at\\x /S"; do
  limited "\"$at\\setup.exe\" $line" || true
  check "'$line' is answered without elevation" [ "$(elevation_requests)" -eq 0 ]
done
head -c -16 "$work/setup.exe" >"$work/damaged.exe"
status=0
limited "\"$at\\damaged.exe\" /S" || status=$?
check "a damaged installer is refused here, without elevation (exit 4, was $status)" \
  bash -c '[ "$1" -eq 4 ] && [ "$2" -eq 0 ]' _ "$status" "$(elevation_requests)"
status=0
limited "\"$at\\setup.exe\" /S /LOG=install.log /D=$at\\dest two" || status=$?
check "the per-machine install ends with its copy's exit code 0 (was $status)" [ "$status" -eq 0 ]
check "it asked for elevation once" [ "$(elevation_requests)" -eq 1 ]
check "the copy, in the same current folder, wrote the log" [ -f "$work/install.log" ]
check "the copy's line is the same with <Elevated> first, /D= still last" \
  grep -qF "Command line: \"$at\\setup.exe\" <Elevated> /S /LOG=install.log /D=$at\\dest two" "$work/install.log"
check "the log was written by the copy alone" [ "$(grep -c 'Install started' "$work/install.log")" -eq 1 ]
check "the copy installed into the /D= folder" cmp -s "$work/data.bin" "$work/dest two/data.bin"
check "the copy wrote the per-machine uninstall key" has_key "$uninstall_key"
status=0
limited "\"$at\\setup.exe\" /S /D=relative" || status=$?
check "a copy's failure is this run's exit code (6, was $status)" [ "$status" -eq 6 ]

# ---- Its uninstall: the uninstaller's copy does it -------------------------
uninstall=$(wine reg query "$uninstall_key" /v UninstallString | tr -d '\r' |
  sed -n 's/.*REG_SZ[[:space:]]*//p' | sed 's/[<>]/^&/g')
status=0
limited "$uninstall ^<Silent^>" || status=$?
check "the uninstall ends with its copy's exit code 0 (was $status)" [ "$status" -eq 0 ]
check "the uninstaller asked for elevation once" [ "$(elevation_requests)" -eq 1 ]
check "the copy removed the file" [ ! -e "$work/dest two/data.bin" ]
check "the copy removed the key" bash -c '! wine reg query "$1" >/dev/null 2>&1' _ "$uninstall_key"

# ---- A per-user product: no elevation, nothing of the machine's ------------
# The whole machine side as it stands: HKEY_LOCAL_MACHINE exported, the
# system folder listed with sizes and times.
machine_state() {
  wine reg export HKLM "$at\\machine.reg" /y >/dev/null 2>&1
  iconv -f UTF-16LE -t UTF-8 "$work/machine.reg" | tr -d '\r' >"$1.reg"
  find "$drive_c/windows/system32" -printf '%P %s %T@\n' | sort >"$1.system"
}
user_project="PerUser $name"
user_key="HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$user_project"
printf '[Project Name]\r\n%s\r\n[Install To]\r\n<Program Files>\\%s\r\n[Scope]\r\nper-user\r\n[Action]\r\nInstalling\r\n[CopyFile]\r\ndata.bin\r\n<Destination>\\data.bin\r\n[CreateIcon]\r\n<Destination>\\data.bin\r\n<Start Programs>%s\\data.lnk\r\n\r\n' \
  "$user_project" "$user_project" "$user_project" >"$work/setup.dat"
cp "$programs/TarvoSetup.exe" "$work/user-setup.exe"
for entry in setup.dat data.bin TarvoUninstall.exe; do
  limited "\"$at\\packer.exe\" ^<packthis^>\"$at\\$entry\" ^<packto^>\"$at\\user-setup.exe\" ^<Silent^>"
done
local_data=$(winepath -u "$(wine cmd /c echo %LOCALAPPDATA% | tr -d '\r')")
start_programs=$(winepath -u "$(wine cmd /c echo %APPDATA% | tr -d '\r')")/Microsoft/Windows/Start\ Menu/Programs
start_programs=${start_programs//\\ / }
user_programs="$local_data/Programs"
machine_state "$work/before"
status=0
limited "\"$at\\user-setup.exe\" /S /LOG=user.log" || status=$?
check "the per-user install ends with 0 (was $status)" [ "$status" -eq 0 ]
check "the per-user install asks for no elevation" [ "$(elevation_requests)" -eq 0 ]
check "its log is its own (no <Elevated> copy)" grep -qF "Command line: \"$at\\user-setup.exe\" /S /LOG=user.log" "$work/user.log"
check "the file is in the user's programs folder" cmp -s "$work/data.bin" "$user_programs/$user_project/data.bin"
check "the shortcut is in the user's Start menu" [ -f "$start_programs/$user_project/data.lnk" ]
check "the uninstaller is in the user's programs folder" cmp -s "$programs/TarvoUninstall.exe" "$user_programs/TarvoUninstall.exe"
check "the script copy is beside it" [ -f "$user_programs/TarvoUninstall-$user_project.dat" ]
check "the uninstall key is the user's" has_key "$user_key"
check "no uninstall key of the machine's" bash -c '! wine reg query "$1" >/dev/null 2>&1' _ \
  "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$user_project"
user_uninstall=$(wine reg query "$user_key" /v UninstallString | tr -d '\r' | sed -n 's/.*REG_SZ[[:space:]]*//p')
check "the uninstall command names the user's uninstaller and copy" \
  grep -qiF "\"$(winepath -w "$user_programs" | tr -d '\r')\\TarvoUninstall.exe\" <uninstall>" <<<"$user_uninstall"
machine_state "$work/installed"
check "the install changed nothing in HKEY_LOCAL_MACHINE" diff "$work/before.reg" "$work/installed.reg"
check "the install put nothing into the system folder" diff "$work/before.system" "$work/installed.system"
# The same installer again: an upgrade, which has the installed uninstaller
# carry the earlier record over.
status=0
limited "\"$at\\user-setup.exe\" /S" || status=$?
check "the per-user upgrade ends with 0 (was $status)" [ "$status" -eq 0 ]
check "the per-user upgrade asks for no elevation" [ "$(elevation_requests)" -eq 0 ]
machine_state "$work/upgraded"
check "the upgrade changed nothing in HKEY_LOCAL_MACHINE" diff "$work/before.reg" "$work/upgraded.reg"
check "the upgrade put nothing into the system folder" diff "$work/before.system" "$work/upgraded.system"
status=0
limited "${user_uninstall//[<>]/^&} ^<Silent^>" || status=$?
check "the per-user uninstall ends with 0 (was $status)" [ "$status" -eq 0 ]
check "the per-user uninstall asks for no elevation" [ "$(elevation_requests)" -eq 0 ]
check "the file is gone" [ ! -e "$user_programs/$user_project" ]
check "the shortcut is gone" [ ! -e "$start_programs/$user_project" ]
check "the records are gone" bash -c '! ls "$1"/TarvoUninstall* >/dev/null 2>&1' _ "$user_programs"
check "the user's key is gone" bash -c '! wine reg query "$1" >/dev/null 2>&1' _ "$user_key"
machine_state "$work/removed"
check "the uninstall changed nothing in HKEY_LOCAL_MACHINE" diff "$work/before.reg" "$work/removed.reg"
check "the uninstall left nothing in the system folder" diff "$work/before.system" "$work/removed.system"

# ---- Elevated already: nothing is asked ------------------------------------
status=0
WINEDEBUG=trace+exec wine "$work/setup.exe" /S "/D=$at\\dest" >"$work/run.log" 2>"$work/trace.log" || status=$?
check "an elevated run installs itself (exit $status)" [ "$status" -eq 0 ]
check "an elevated run asks for nothing" [ "$(elevation_requests)" -eq 0 ]
wine reg delete "$uninstall_key" /f >/dev/null 2>&1 || true
finish
