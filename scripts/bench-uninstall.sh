#!/usr/bin/env bash
# Time to main of the uninstaller: uninstall.exe in an installed application's layout (its block,
# ".tarvelink\tvkinst.dll" with the natives, ".tarvelink\tvkruntime.jar", the stand-in runtime in
# ".\jre", already in the version cache) started under Wine until the stand-in JVM has called the Java
# main class with the natives bound and the process has ended, beside a hello-world .exe (a message box,
# which returns at once without a display) and an .exe that only returns, under the same Wine in the
# same run. Prints the medians of several runs; nothing is asserted.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/bin/uninstall.exe ] && [ -f build/bin/tvkinst.dll ] && [ -f build/standin/x64/jvm.dll ] ||
  { cmake --preset default >/dev/null && cmake --build --preset default >/dev/null; }
source scripts/bench-baseline.sh
work=$(mktemp -d /tmp/bench-uninstall.XXXXXX)
trap 'rm -rf "$work"' EXIT
prepare_bench "$work"
app="$work/app"
mkdir -p "$app/.tarvelink"
mv "$work/fixture/runtime" "$app/jre"
cp "$app/jre/bin/java.exe" "$app/jre/bin/javaw.exe"  # a windowed program needs javaw.exe
cp build/bin/tvkinst.dll build/standin/tvkruntime.jar "$app/.tarvelink/"
report=$(winepath -w "$work/report.txt")
printf 'product Bench\ndefaults uninstaller\nconfig 123 -Dstandin.report=%s\n' "$report" > "$work/uninstall.txt"
wine build/bin/mkmedia.exe build/bin/uninstall.exe "$work/uninstall.txt" "$app/uninstall.exe" >/dev/null

run_uninstall() { wine "$app/uninstall.exe"; }
run_uninstall >/dev/null 2>&1  # warms the version cache and the file cache
rm -f "$work/report.txt"
run_uninstall >/dev/null 2>&1 || true
grep -q '^native=' "$work/report.txt" 2>/dev/null ||
  { echo "the uninstaller did not reach main with its natives bound"; exit 1; }
compare_with_baseline "$work" "uninstall to main" run_uninstall
