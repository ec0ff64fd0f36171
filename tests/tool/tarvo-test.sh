#!/usr/bin/env bash
# tarvo-test.sh TARVO STUB UNINSTALLER
# The tarvo command on the build machine, no Wine: build from a payload with
# a subfolder, an empty file, a name outside ASCII and a script in UTF-8 with
# LF line ends; list, extract (every entry back byte for byte, the script as
# converted) and verify; the stub and uninstaller found beside tarvo and in
# the installed layout; a payload error reported with file:line and OUTPUT
# left as it was; a killed build's folder removed by the next build, a
# running one's kept; verify failing on a changed entry, a cut file, a changed
# table, bytes behind a signature and a byte changed after signing.
set -euo pipefail
tarvo=$1 stub=$2 uninstaller=$3
work=${TARVO_TEST_DIR:-$(mktemp -d)}
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/payload/docs/more"
printf '[Project Name]\nProbe Tool\n[Display Version]\n2.5.1\n[Publisher]\nProbe Makers\n[Install To]\n<Program Files>\\Probe Tool\n[Action]\nInstalling files\n[CopyFile]\nprobe.bin\n<Destination>\\probe.bin\n[CopyFile]\nempty.txt\n<Destination>\\empty.txt\n[CopyFile]\ncafé.txt\n<Destination>\\café.txt\n[CopyFolder]\ndocs\n<Destination>\\docs\n' >"$work/payload/setup.dat"
head -c 300000 /dev/urandom >"$work/payload/probe.bin"
: >"$work/payload/empty.txt"
printf 'accented\r\n' >"$work/payload/café.txt"
printf 'guide\r\n' >"$work/payload/docs/guide.txt"
seq 1 20000 >"$work/payload/docs/more/numbers.txt"

# Built with the stub given; the uninstaller is packed when found or given.
"$tarvo" build --stub "$stub" --uninstaller "$uninstaller" "$work/setup.exe" "$work/payload" >"$work/build.txt" \
  || { cat "$work/build.txt"; fail "tarvo build failed"; }
grep -q "^built .*: entries 7," "$work/build.txt" || { cat "$work/build.txt"; fail "summary"; }
"$tarvo" verify "$work/setup.exe" >"$work/verify.txt" || { cat "$work/verify.txt"; fail "verify of a sound installer"; }
grep -q "entries: 7 of 7 sound" "$work/verify.txt" && grep -q "^signature: not signed" "$work/verify.txt" \
  || { cat "$work/verify.txt"; fail "verify report"; }
"$tarvo" list "$work/setup.exe" >"$work/list.txt"
# Names as the installer reads them: backslashes, code page 1252.
for name in setup.dat TarvoUninstall.exe probe.bin empty.txt 'docs\guide.txt' 'docs\more\numbers.txt'; do
  grep -qF " $name" "$work/list.txt" || { cat "$work/list.txt"; fail "$name is not listed"; }
done
grep -q " caf$(printf '\xe9').txt\$" "$work/list.txt" || fail "café.txt is not named in code page 1252"
"$tarvo" extract "$work/setup.exe" "$work/out" >/dev/null
for f in probe.bin empty.txt docs/guide.txt docs/more/numbers.txt; do
  cmp "$work/payload/$f" "$work/out/$f" || fail "$f does not expand to its file"
done
cmp "$uninstaller" "$work/out/TarvoUninstall.exe" || fail "the uninstaller does not expand to its file"
grep -q $'^\\[Project Name\\]\r$' "$work/out/setup.dat" || fail "the packed script has no CR LF line ends"
[ "$(wc -c <"$work/out/empty.txt")" -eq 0 ] || fail "empty.txt is not empty"

# The kit beside tarvo, and an installed tree (bin/tarvo, share/tarvo/):
# the same bytes without --stub.
mkdir -p "$work/beside" "$work/prefix/bin" "$work/prefix/share/tarvo"
cp "$tarvo" "$work/beside/tarvo"; cp "$stub" "$uninstaller" "$work/beside/"
cp "$tarvo" "$work/prefix/bin/tarvo"; cp "$stub" "$uninstaller" "$work/prefix/share/tarvo/"
"$work/beside/tarvo" build "$work/beside.exe" "$work/payload" >/dev/null
"$work/prefix/bin/tarvo" build "$work/prefix.exe" "$work/payload" >/dev/null
cmp "$work/setup.exe" "$work/beside.exe" || fail "the kit beside tarvo builds other bytes"
cmp "$work/setup.exe" "$work/prefix.exe" || fail "the installed kit builds other bytes"
"$work/prefix/bin/tarvo" build --no-uninstaller "$work/bare.exe" "$work/payload" >/dev/null
"$tarvo" list "$work/bare.exe" | grep -q TarvoUninstall.exe && fail "--no-uninstaller packed the uninstaller"
status=0
"$tarvo" build "$work/nostub.exe" "$work/payload" >/dev/null 2>"$work/nostub.txt" || status=$?
[ $status -eq 1 ] && grep -q -- "--stub" "$work/nostub.txt" || fail "no stub: exit $status, $(cat "$work/nostub.txt")"

# The stub itself as OUTPUT is refused and kept.
cp "$stub" "$work/stub-copy.exe"
status=0
"$tarvo" build --stub "$work/stub-copy.exe" "$work/stub-copy.exe" "$work/payload" >/dev/null 2>"$work/same.txt" || status=$?
[ $status -eq 1 ] && grep -q "is the stub itself" "$work/same.txt" && cmp -s "$stub" "$work/stub-copy.exe" \
  || fail "OUTPUT = stub: exit $status, $(cat "$work/same.txt")"

# A payload error: file:line, exit 1, OUTPUT as it was, nothing left beside it.
mkdir "$work/bad"
printf '[Project Name]\r\nBad\r\n[CopyFile]\r\nmissing.txt\r\n<Destination>\\missing.txt\r\n' >"$work/bad/setup.dat"
printf 'old' >"$work/kept.exe"
status=0
"$tarvo" build --stub "$stub" "$work/kept.exe" "$work/bad" >"$work/bad.txt" 2>&1 || status=$?
[ $status -eq 1 ] || fail "a payload error ended with $status"
grep -q "^setup.dat:4: error: " "$work/bad.txt" || { cat "$work/bad.txt"; fail "no file:line error"; }
[ "$(cat "$work/kept.exe")" = old ] || fail "the payload error changed OUTPUT"
[ -z "$(ls "$work" | grep -F 'kept.exe.')" ] || fail "the failed build left files beside OUTPUT: $(ls "$work")"
status=0
"$tarvo" check "$work/bad" >/dev/null 2>&1 || status=$?
[ $status -eq 1 ] || fail "tarvo check of a bad payload ended with $status"
"$tarvo" check "$work/payload" >/dev/null || fail "tarvo check of a sound payload"

# A killed build leaves its folder beside OUTPUT; the next build of that
# OUTPUT removes it, but never the folder of a build still running. The
# build is held at its last step by a signer that waits until it is killed.
mkdir "$work/held-bin"
cat >"$work/held-bin/osslsigncode" <<'SH'
#!/bin/sh
echo $$ >"$SIGNER_STARTED.part" && mv "$SIGNER_STARTED.part" "$SIGNER_STARTED"
exec tail -f /dev/null
SH
chmod +x "$work/held-bin/osslsigncode"
: >"$work/any.crt"; : >"$work/any.key"
PATH="$work/held-bin:$PATH" SIGNER_STARTED="$work/signer.pid" \
  "$tarvo" build --stub "$stub" --sign "$work/any.crt" "$work/any.key" "$work/held.exe" "$work/payload" >/dev/null 2>&1 &
held=$!
for _ in $(seq 1 600); do [ -s "$work/signer.pid" ] && break; sleep 0.1; done
[ -s "$work/signer.pid" ] || { kill -9 $held; fail "the held build never reached its signer"; }
build_folders() { find "$work" -maxdepth 1 -name 'held.exe.tarvo-build.*' | wc -l; }
"$tarvo" build --stub "$stub" "$work/held.exe" "$work/payload" >/dev/null || fail "a second build beside a running one"
[ "$(build_folders)" -eq 1 ] || fail "the running build's folder was removed (or never made): $(build_folders)"
kill -9 $held "$(cat "$work/signer.pid")"
wait $held 2>/dev/null || true
[ "$(build_folders)" -eq 1 ] || fail "the killed build left no folder"
"$tarvo" build --stub "$stub" "$work/held.exe" "$work/payload" >/dev/null || fail "the build after a killed one"
[ "$(build_folders)" -eq 0 ] || fail "the killed build's folder is still there"
"$tarvo" verify "$work/held.exe" >/dev/null || fail "the build after a killed one does not verify"

# A signer that fails is a failed build, also when tarvo was started with
# SIGCHLD ignored (its children then are reaped by no one but the system):
# no output, exit 1, and no wait for a child that is gone.
mkdir "$work/failing-bin"
printf '#!/bin/sh\necho "signer: no such key" >&2\nexit 1\n' >"$work/failing-bin/osslsigncode"
chmod +x "$work/failing-bin/osslsigncode"
for sigchld in DEFAULT IGNORE; do
  status=0
  PATH="$work/failing-bin:$PATH" timeout 120 perl -e '$SIG{CHLD} = shift; exec @ARGV or die' "$sigchld" \
    "$tarvo" build --stub "$stub" --sign "$work/any.crt" "$work/any.key" "$work/unsigned.exe" "$work/payload" \
    >"$work/unsigned.txt" 2>&1 || status=$?
  [ $status -eq 1 ] && [ ! -e "$work/unsigned.exe" ] && grep -q "osslsigncode failed" "$work/unsigned.txt" ||
    { cat "$work/unsigned.txt"; fail "a failing signer with SIGCHLD $sigchld: exit $status"; }
done

# verify finds what was changed after the build.
size=$(stat -c %s "$work/setup.exe")
offset=$("$tarvo" list "$work/setup.exe" | awk '$5 == "probe.bin" { print $3 }')
cases=(
  "changed-entry|$((offset + 1000))|probe.bin"
  "changed-table|$((size - 20 - 112 * 7 - 16))|check table"
)
for c in "${cases[@]}"; do
  IFS='|' read -r label at expect <<<"$c"
  cp "$work/setup.exe" "$work/$label.exe"
  printf '\x5a' | dd of="$work/$label.exe" bs=1 seek="$at" conv=notrunc status=none
  status=0
  "$tarvo" verify "$work/$label.exe" >"$work/$label.txt" 2>&1 || status=$?
  [ $status -eq 1 ] && grep -q "$expect" "$work/$label.txt" || { cat "$work/$label.txt"; fail "$label: exit $status"; }
done
head -c $((size - 5)) "$work/setup.exe" >"$work/cut.exe"
status=0
"$tarvo" verify "$work/cut.exe" >"$work/cut.txt" 2>&1 || status=$?
[ $status -eq 1 ] && grep -q "no archive" "$work/cut.txt" || { cat "$work/cut.txt"; fail "cut: exit $status"; }

# Signed: the signature covers the whole file; bytes appended behind it do not.
if command -v osslsigncode >/dev/null && command -v openssl >/dev/null; then
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
    -subj "/CN=Tarvo Test Publisher" >/dev/null 2>&1
  "$tarvo" build --stub "$stub" --sign "$work/cert.pem" "$work/key.pem" "$work/signed.exe" "$work/payload" >/dev/null
  osslsigncode verify -CAfile "$work/cert.pem" -in "$work/signed.exe" >/dev/null 2>&1 || fail "the signature does not verify"
  "$tarvo" verify "$work/signed.exe" >"$work/signed.txt" || { cat "$work/signed.txt"; fail "verify of a signed installer"; }
  grep -q "^signature: signed.*SHA-256 digest matches" "$work/signed.txt" || fail "the signature is not reported"
  # A byte of the program's header text changed after signing: every entry
  # is sound, only the signed digest tells.
  cp "$work/signed.exe" "$work/resigned.exe"
  printf 'X' | dd of="$work/resigned.exe" bs=1 seek=80 conv=notrunc status=none
  status=0
  "$tarvo" verify "$work/resigned.exe" >"$work/resigned.txt" 2>&1 || status=$?
  [ $status -eq 1 ] && grep -q "changed after signing" "$work/resigned.txt" \
    || { cat "$work/resigned.txt"; fail "changed after signing: exit $status"; }
  cp "$work/signed.exe" "$work/appended.exe"
  printf 'extra bytes' >>"$work/appended.exe"
  status=0
  "$tarvo" verify "$work/appended.exe" >"$work/appended.txt" 2>&1 || status=$?
  [ $status -eq 1 ] && grep -q "not covered" "$work/appended.txt" || { cat "$work/appended.txt"; fail "appended: exit $status"; }
else
  echo "osslsigncode or openssl missing: the signed cases were not run"
fi
echo "tarvo: build, list, extract, verify and their errors checked"
