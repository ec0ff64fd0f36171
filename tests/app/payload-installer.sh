# Sourced after pack-helpers.sh by the shell tests that install a payload
# of several files unattended (the damage and space tests): the installer
# of a payload in work/payload, its unattended run, and the archive mutants.

mutant() { python3 "$src/tests/app/mutants.py" "$@"; }

# install INSTALLER TAG: an unattended run with a log (work/TAG.log); its exit code.
install() {
  local status=0
  run_cmd "\"C:\\$name\\$1\" ^<Silent^> ^<Unattended^> ^<Log^>\"C:\\$name\\$2.log\"" || status=$?
  echo "$status"
}

# make_installer INSTALLER FOLDER FILE...: setup.dat copying each FILE of
# work/payload into FOLDER, then setup.bmp and the files.
make_installer() {
  local installer=$1 folder=$2; shift 2
  {
    printf '[Project Name]\r\nDamage %s\r\n[Install To]\r\n%s\r\n' "$name" "$folder"
    for f in "$@"; do printf '[CopyFile]\r\n%s\r\n<Destination>\\%s\r\n' "$f" "$f"; done
  } >"$work/payload/setup.dat"
  cp "$programs/TarvoSetup.exe" "$work/$installer"
  for f in setup.dat setup.bmp "$@"; do pack "$work/payload/$f" "$work/$installer"; done
}
