#!/usr/bin/env bash
# Runs a test program that needs a display: in a prefix of its own (a session's display is fixed by
# its first program, so headless and windowed runs never share a prefix) on a virtual display.
#
# usage: gui_test.sh TEST_PROGRAM PREFIX_DIR [gtest arguments...]

set -u
program=$1
export WINEPREFIX=$2
shift 2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../scripts/wine-env.sh"
close_caller_descriptors

command -v Xvfb >/dev/null || skip_test "Xvfb is needed for a display (scripts/setup.sh installs it)"

work="$WINEPREFIX.work"
rm -rf "$work"
mkdir -p "$work"
wineserver -k </dev/null >/dev/null 2>&1
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$work/display" </dev/null >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
cleanup() {
  wineserver -k </dev/null >/dev/null 2>&1
  wineserver -w </dev/null >/dev/null 2>&1
  kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
for ((i = 0; i < 80; i++)); do
  grep -q "[0-9]" "$work/display" 2>/dev/null && break
  sleep 0.25
done
grep -q '[0-9]' "$work/display" 2>/dev/null || skip_test "the virtual display did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"

wine_prepare_prefix
wine "$program" "$@"
