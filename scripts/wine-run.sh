#!/usr/bin/env bash
# Runs a Windows program of the build under Wine, in the build tree's own prefix.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/wine-env.sh"
close_caller_descriptors
wine_prepare_prefix

# Wine writes its traces (and those of GUI programs the program starts) to the Unix standard error.
# It is kept in a file that the program can read through TVK_WINE_STDERR, and shown afterwards.
trace=$(mktemp "${TMPDIR:-/tmp}/wine-stderr.XXXXXX")
output=$(mktemp "${TMPDIR:-/tmp}/wine-stdout.XXXXXX")
export TVK_WINE_STDERR="Z:${trace//\//\\}"
run_once() {
  wine "$@" 2>"$trace" | tee "$output"
  status=${PIPESTATUS[0]}
}
run_once "$@"
# Now and then, on a loaded machine, Wine ends a program before any of it ran: status 1 with nothing
# written at all (a test program prints its first line at once). That start is made once more; a
# program that ran and failed is never run again.
if [ "$status" -ne 0 ] && [ ! -s "$output" ] && [ ! -s "$trace" ]; then
  echo "wine-run: $1 ended with status $status before writing anything; starting it once more" >&2
  run_once "$@"
fi
cat "$trace" >&2
rm -f "$trace" "$output"
# A program that ends before it flushes its output leaves nothing else to go by.
[ "$status" -eq 0 ] || echo "wine-run: $1 ended with status $status" >&2
exit $status
