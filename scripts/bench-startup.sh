#!/usr/bin/env bash
# Time to main: a minimal setup file (one included jar, the stand-in runtime installed beside it and
# already in the version cache) started under Wine until the stand-in JVM has called the Java main
# class and the process has ended, beside a trivial hello-world .exe under the same Wine: the classic
# one that says hello in a message box (without a display it returns at once), so that it pays for
# the window system as every GUI program does; an .exe that only returns is shown too. Prints the
# median of several runs of each and the launcher's own steps from its log's time stamps.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/bin/mediastub.exe ] && [ -f build/standin/x64/jvm.dll ] ||
  { cmake --preset default >/dev/null && cmake --build --preset default >/dev/null; }
source scripts/bench-baseline.sh
work=$(mktemp -d /tmp/bench-startup.XXXXXX)
trap 'rm -rf "$work"' EXIT
prepare_bench "$work"
mkdir -p "$work/setup"
mv "$work/fixture/runtime" "$work/setup/runtime"
printf 'product Bench\ndefaults installer\nfile tvkruntime.jar %s\n' "$(winepath -w build/standin/tvkruntime.jar)" > "$work/setup.txt"
wine build/bin/mkmedia.exe build/bin/mediastub.exe "$work/setup.txt" "$work/setup/setup.exe" >/dev/null
# Wine takes a process's TMP and TEMP from the prefix, so the runs use the prefix's temporary folder.
temp_dirs=("$WINEPREFIX"/drive_c/users/*/Temp)

run_setup() { wine "$work/setup/setup.exe" -q; }
run_setup >/dev/null 2>&1  # warms the version cache and the file cache
[ "$(run_setup >/dev/null 2>&1; echo $?)" = 0 ] ||
  { echo "the setup file did not run to its end"; exit 1; }
GOAL="1.3 on a quiet machine" compare_with_baseline "$work" "setup to main" run_setup

# One more run with its log kept: where the launcher's own time goes.
rm -f "${temp_dirs[@]/%//tvk_nlog_}"*.log
TARVELINK_LOG=yes wine "$work/setup/setup.exe" -q >/dev/null 2>&1 || true
log=$(ls "${temp_dirs[@]/%//tvk_nlog_}"*.log | head -1)
echo "launcher steps (from its log, ms since the log began):"
awk '
  match($0, /^\[[0-9]+:[0-9]+\] /) {
    split(substr($0, 2, RLENGTH - 3), stamp, ":"); t = stamp[1] * 1000 + stamp[2]
    line = substr($0, RLENGTH + 1); sub(/\r$/, "", line)
    if (line ~ /^Init done/) mark("start to \"Init done\" (block, options, preparation)", t)
    else if (line ~ /^checksums/) mark("integrity check", t)
    else if (line ~ /^extracting files done/) mark("temporary directory and extraction", t)
    else if (line ~ /^Loading of JVM-DLL successful/) mark("runtime search and JVM library load", t)
    else if (line ~ /^Creating JVM/) mark("VM options", t)
    else if (line ~ /^calling main/) mark("JVM creation and binding", t)
    else if (line ~ /^launch done/) mark("main and JVM destruction", t)
  }
  function mark(what, t) { printf "  %-55s %5d ms\n", what, t - last; last = t }
' "$log"
