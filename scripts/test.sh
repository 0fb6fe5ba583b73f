#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Wine in the build tree's own prefix; then
# names each test that was skipped and why.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
source scripts/wine-env.sh
wine_prepare_prefix
# One wineserver for the whole run keeps every test fast; it is stopped afterwards.
wineserver -p </dev/null >/dev/null 2>&1 || true
export TVK_WINE_SESSION_READY="$WINEPREFIX"
count=$(ctest --preset default -N "$@" | sed -n 's/^Total Tests: //p')
printf '\n== Running %s tests ==\n' "${count:-0}"
report=$PWD/build/Testing/test-report.xml
rm -f "$report"
status=0
ctest --preset default --output-junit "$report" "$@" || status=$?
wineserver -k </dev/null >/dev/null 2>&1 || true
if grep -q 'status="notrun"' "$report" 2>/dev/null; then
  printf '\n== Skipped tests and why ==\n'
  bash scripts/skip-reasons.sh "$report"
fi
exit $status
