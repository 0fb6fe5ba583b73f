#!/usr/bin/env bash
# Runs a Windows program of the build under Wine, in the build tree's own prefix.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/wine-env.sh"
close_caller_descriptors
wine_prepare_prefix

# Wine writes its traces (and those of GUI programs the program starts) to the Unix standard error.
# It is kept in a file that the program can read through TVK_WINE_STDERR, and shown afterwards.
trace=$(mktemp "${TMPDIR:-/tmp}/wine-stderr.XXXXXX")
export TVK_WINE_STDERR="Z:${trace//\//\\}"
wine "$@" 2>"$trace"
status=$?
cat "$trace" >&2
rm -f "$trace"
# A program that ends before it flushes its output leaves nothing else to go by.
[ "$status" -eq 0 ] || echo "wine-run: $1 ended with status $status" >&2
exit $status
