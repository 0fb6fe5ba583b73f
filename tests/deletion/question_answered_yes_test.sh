#!/usr/bin/env bash
# The reboot question of a delayed deletion, answered Yes on a virtual display: the reboot is
# requested (the test build of the launcher records the request instead of making it) and no reboot
# check file is recorded.
#
# A display belongs to the Wine session of its prefix, and the other tests run without one: this test
# builds a throwaway prefix of its own.
#
# usage: question_answered_yes_test.sh LAUNCHER PREFIX_DIR   (PREFIX_DIR is removed and created anew)

set -u
launcher=$1
export WINEPREFIX=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../scripts/wine-env.sh"
close_caller_descriptors

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || skip_test "$tool is needed to answer the question (scripts/setup.sh installs it)"
done

work="$WINEPREFIX.work"  # logs of this run, and the display number
drive_c="$WINEPREFIX/drive_c"
source "$here/../support/throwaway_session.sh"

trap end_throwaway_session EXIT

question_window() { xdotool search --name '^tarvelink$' 2>/dev/null | head -n1; }
question_shown() { [ -n "$(question_window)" ]; }
gone() { ! kill -0 "$1" 2>/dev/null; }

rm -rf "$WINEPREFIX" "$work"
mkdir -p "$work"
start_virtual_display
wine wineboot -i </dev/null >>"$work/wine.log" 2>&1 || fail "the prefix could not be created"

# A file that cannot be deleted: Wine shows a file without write permission as read-only.
: >"$drive_c/in_use.txt"
chmod a-w "$drive_c/in_use.txt"
cp "$launcher" "$drive_c/launcher.exe" || fail "cannot copy $launcher"
python3 - "$drive_c/list.txt" <<'PY'
import sys
lines = ["", "reboot_deletion", "Some files are still in use.", "Reboot now?", "EOSMARKER",
         "The reboot failed.", "EOSMARKER", "C:\\in_use.txt"]
open(sys.argv[1], "wb").write("".join(l + "\r\n" for l in lines).encode("utf-16-le"))
PY

export TVK_TEST_DELETION_PASSES=2,10
export TVK_TEST_REBOOT_RECORD='C:\reboot-requests.txt'
wine 'C:\launcher.exe' __tvk_windel 'C:\list.txt' </dev/null >>"$work/wine.log" 2>&1 &
launcher_pid=$!
wait_for 60 question_shown || fail "the question was not shown"
# Yes is the default button.
xdotool key --window "$(question_window)" Return >>"$work/wine.log" 2>&1
wait_for 60 gone "$launcher_pid" || fail "the launcher did not end after the answer"
wait "$launcher_pid"
status=$?

[ "$status" -eq 0 ] || fail "the launcher ended with $status, expected 0"
[ "$(grep -c 'reboot requested' "$drive_c/reboot-requests.txt" 2>/dev/null)" = 1 ] ||
  fail "not one reboot request recorded: $(cat "$drive_c/reboot-requests.txt" 2>/dev/null)"
wine reg query 'HKCU\SOFTWARE\korvalent\tarvelink' /v RebootCheckFile </dev/null >/dev/null 2>&1 &&
  fail "a reboot check file was recorded although the answer was Yes"
[ -e "$drive_c/list.txt" ] && fail "the list file was left"

echo "question answered Yes: one reboot request, no reboot check file, exit code 0"
exit 0
