#!/usr/bin/env bash
# Installs what is missing, builds only what the demo needs (the launcher, mkmedia and the stand-in Java
# runtime), writes the setup file that demo/demo.txt describes and runs it under Wine up to the Java
# installer's main class; then shows what the launcher did (its native log), what reached the Java side
# (the stand-in JVM's report) and a short summary.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
step() { printf '\n== %s ==\n' "$*"; }

step "Installing what is missing (scripts/setup.sh)"
bash scripts/setup.sh
step "Configuring the build tree build/"
cmake --preset default >/dev/null
step "Building the launcher, mkmedia and the stand-in Java runtime (target demo_parts)"
cmake --build build --target demo_parts

out=build/demo
step "Packing the stand-in runtime into $out/jre.tar.gz"
bash tests/startup/pack_runtime.sh "$out" build/bin build/standin
step "Writing $out/demo-setup.exe from demo/demo.txt"
source scripts/wine-env.sh
wine_prepare_prefix
wine build/bin/mkmedia.exe build/bin/mediastub.exe demo/demo.txt "$out/demo-setup.exe"

# The launcher writes its log into the prefix's temporary folder; start from none there.
temp_dirs=("$WINEPREFIX"/drive_c/users/*/Temp)
rm -f "${temp_dirs[@]/%//tvk_nlog_}"*.log
# The stand-in JVM writes what reached it where this VM option (-J on the command line) says.
report_option="-J-Dstandin.report=$(winepath -w "$out" 2>/dev/null)\\report.txt"
step "Running $out/demo-setup.exe -q -Dtarvelink.language=de under Wine"
status=0
TARVELINK_LOG=yes wine "$out/demo-setup.exe" -q -Dtarvelink.language=de "$report_option" || status=$?
echo "Exit code: $status"

log="$out/launcher.log"
rm -f "$log"
for found in "${temp_dirs[@]/%//tvk_nlog_}"*.log; do
  [ -f "$found" ] && cp "$found" "$log"
done
if [ -f "$log" ]; then
  step "The launcher's log, its main steps (all of it: $log)"
  grep -aE 'Started executable|checksums:|JRE included|extracting JRE|Extracting|LoadDLL|Loading of JVM-DLL|vmoption|main class|param [0-9]+:|calling main|main returned|ERROR' \
    "$log" | tr -d '\r' | sed -e 's/^\xEF\xBB\xBF//' -e 's/^/  /'
fi
report="$out/report.txt"
if [ -f "$report" ]; then
  step "What reached the Java side (the stand-in JVM's report, $report)"
  grep -E '^(main\.class|arg|classpath|property=zolta\.(tempDir|unextractedPosition)|property=java\.home)=' "$report" |
    sed 's/^/  /'
else
  echo "The Java installer's main class was not reached."
  status=${status/#0/1}
fi

step "What happened"
size=$(stat -c %s "$out/demo-setup.exe")
image=$(stat -c %s build/bin/mediastub.exe)
echo "  The setup file $out/demo-setup.exe has $size bytes: the launcher image ($image bytes) and"
echo "  the block mkmedia wrote behind it (configuration, messages, the included files with the runtime, the data section)."
# Each log line carries the time since the start as [seconds:milliseconds].
to_main=$( { grep -a 'calling main' "$log" 2>/dev/null || true; } | sed -nE '1s/^\[([0-9]+):([0-9]+)\].*/\1 \2/p')
if [ -n "$to_main" ]; then
  read -r s ms <<<"$to_main"
  printf '  Time to main: %d.%03d s from the start of the setup file to the Java main method (block checked,\n' "$s" "$ms"
  echo "  files extracted, the included runtime unpacked, the JVM created)."
fi
if [ -f "$report" ]; then
  echo "  The Java side: $(sed -n 's/^main\.class=//p' "$report").main got $(grep -c '^arg=' "$report") arguments," \
    "your class (entry 122) second: $(sed -n '2s/^arg=//p' <(grep '^arg=' "$report"));"
  echo "  class path: $(grep '^classpath=' "$report" | sed 's/^classpath=//' | paste -sd ';')"
fi
echo "  Exit code $status; the demo took $((SECONDS - started)) s."
exit "$status"
