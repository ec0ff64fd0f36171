#!/usr/bin/env bash
# package-test.sh CPACK_CONFIG EXAMPLE_SOURCE VERSION
# The kit as users get it: cpack makes the Debian package and the .tar.gz;
# the .deb depends on the C library alone and holds what the .tar.gz holds;
# unpacked into a scratch root, its tarvo (started with a bare environment,
# from outside any source or build tree, without Wine) builds, checks and
# verifies an installer with the stub and uninstaller it carries; the
# example project finds the package with find_package(Tarvo) and builds its
# program (mingw-w64) and installer; both installers then install
# unattended under Wine, in a prefix of this test's own.
set -euo pipefail
config=$1 example=$2 version=$3
work=${TARVO_TEST_DIR:-$(mktemp -d)}
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$config" -B "$work/packages" >"$work/cpack.txt" 2>&1 || { cat "$work/cpack.txt"; fail "cpack"; }
deb=$(ls "$work"/packages/tarvo_"$version"-1_*.deb 2>/dev/null) || fail "no tarvo_$version-1_*.deb: $(ls "$work/packages")"
tgz=$(ls "$work"/packages/tarvo-"$version"-linux-*.tar.gz 2>/dev/null) || fail "no tarvo-$version-linux-*.tar.gz"
echo "packages: $(stat -c '%n %s bytes' "$deb" "$tgz" | sed "s|$work/packages/||" | tr '\n' ' ')"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
[ -n "$depends" ] || fail "the .deb names no dependency (dpkg-shlibdeps did not run)"
# Every dependency is the C library's (no Wine, no compiler, no test tool).
IFS=',' read -r -a names <<<"$depends"
for d in "${names[@]}"; do
  d=${d# }
  case "$d" in libc6\ *|libc6) ;; *) fail "the .deb depends on '$d'" ;; esac
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] || fail "package version $(dpkg-deb -f "$deb" Version)"

expected="bin/tarvo
lib/cmake/Tarvo/TarvoConfig.cmake
lib/cmake/Tarvo/TarvoConfigVersion.cmake
lib/cmake/Tarvo/TarvoInstaller.cmake
share/doc/tarvo/CHANGELOG.md
share/doc/tarvo/authoring.md
share/doc/tarvo/copyright
share/tarvo/TarvoSetup.exe
share/tarvo/TarvoUninstall.exe"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' | LC_ALL=C sort >"$work/deb.txt"
tar -tzf "$tgz" | grep -v '/$' | sed 's|^[^/]*/||' | LC_ALL=C sort >"$work/tgz.txt"
diff <(printf '%s\n' "$expected") "$work/deb.txt" || fail "the .deb holds other files"
diff "$work/deb.txt" "$work/tgz.txt" || fail "the .tar.gz holds other files than the .deb"

root="$work/root"
dpkg-deb -x "$deb" "$root"
tarvo="$root/usr/bin/tarvo"
# A bare environment in a folder of its own: nothing of the source tree,
# the build trees or Wine is reachable by name.
bare() { (cd "$work/author" && env -i PATH=/usr/bin:/bin HOME="$work/author" "$@"); }
mkdir -p "$work/author/payload/docs"
printf '[Project Name]\r\nPackage Probe\r\n[Install To]\r\nC:\\Package Probe\r\n[Action]\r\nInstalling the probe\r\n[CopyFile]\r\nprobe.txt\r\n<Destination>\\probe.txt\r\n[CopyFolder]\r\ndocs\r\n<Destination>\\docs\r\n' \
  >"$work/author/payload/setup.dat"
printf 'probe from the package\r\n' >"$work/author/payload/probe.txt"
seq 1 5000 >"$work/author/payload/docs/numbers.txt"
[ "$(bare "$tarvo" --version)" = "tarvo $version" ] || fail "tarvo --version: $(bare "$tarvo" --version)"
bare "$tarvo" check payload >/dev/null || fail "tarvo check from the package"
bare "$tarvo" build ProbeSetup.exe payload >"$work/build.txt" || { cat "$work/build.txt"; fail "tarvo build from the package"; }
bare "$tarvo" verify ProbeSetup.exe >"$work/verify.txt" || { cat "$work/verify.txt"; fail "tarvo verify"; }
bare "$tarvo" list ProbeSetup.exe | grep -q ' TarvoUninstall.exe$' || fail "the package's uninstaller is not packed"

# The example project, from the package alone.
cmake -S "$example" -B "$work/example" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$example/mingw-i686.cmake" \
  -DCMAKE_PREFIX_PATH="$root/usr" >"$work/example-configure.txt" 2>&1 \
  || { cat "$work/example-configure.txt"; fail "the example does not configure"; }
grep -q "^Tarvo_DIR:PATH=$root/usr/lib/cmake/Tarvo\$" "$work/example/CMakeCache.txt" || fail "find_package took another Tarvo"
cmake --build "$work/example" >"$work/example-build.txt" 2>&1 || { cat "$work/example-build.txt"; fail "the example does not build"; }
greeter="$work/example/TarvoGreeterSetup.exe"
"$tarvo" verify "$greeter" >/dev/null || fail "the example's installer does not verify"
"$tarvo" list "$greeter" | grep -qF ' bin\greeter.exe' || fail "the example's program is not packed"
flat="$work/example/TarvoGreeterFlatSetup.exe"
"$tarvo" verify "$flat" >/dev/null || fail "the example's installer from a file list does not verify"
for name in greeter.exe notes.txt setup.dat TarvoUninstall.exe; do
  "$tarvo" list "$flat" | grep -q " $name\$" || fail "$name is not in the installer from a file list"
done

# Both install unattended under Wine, in a prefix of this test's own
# (no display needed: /S opens no window).
unset DISPLAY
export WINEPREFIX="$work/prefix" WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
wineboot -i >/dev/null 2>&1 </dev/null || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
status=0
wine "$work/author/ProbeSetup.exe" /S >"$work/probe-run.txt" 2>&1 || status=$?
[ $status -eq 0 ] || fail "the probe installer ended with $status"
cmp "$work/author/payload/probe.txt" "$WINEPREFIX/drive_c/Package Probe/probe.txt" || fail "probe.txt was not installed"
cmp "$work/author/payload/docs/numbers.txt" "$WINEPREFIX/drive_c/Package Probe/docs/numbers.txt" || fail "docs were not installed"
status=0
wine "$greeter" /S >"$work/greeter-run.txt" 2>&1 || status=$?
[ $status -eq 0 ] || fail "the example's installer ended with $status"
installed="$WINEPREFIX/drive_c/Program Files/Tarvo Greeter"
[ -f "$installed/bin/greeter.exe" ] && [ -f "$installed/docs/notes.txt" ] || fail "the example was not installed: $(ls -R "$WINEPREFIX/drive_c/Program Files" | head -20)"
wine "$installed/bin/greeter.exe" Tester 2>/dev/null | tr -d '\r' | grep -qx "Hello, Tester, from Tarvo Greeter." \
  || fail "the installed example does not run"
echo "package: built, checked, verified and installed from the package alone"
