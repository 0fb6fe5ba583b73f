#!/usr/bin/env bash
# The native log's cost per line under Wine: a line written at once (the log opened, written and
# closed for it, as every line outside the unpacking) beside one gathered by a batch (the unpacking's
# "extracting" lines), measured in one process, several rounds alternating which goes first; medians.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/bin/log_cost_probe.exe ] || { cmake --preset default >/dev/null && cmake --build --preset default >/dev/null; }
work=$(mktemp -d /tmp/bench-log.XXXXXX)
trap 'rm -rf "$work"' EXIT
lines=${LINES_PER_ROUND:-3000}
rounds=${ROUNDS:-7}
out=$(scripts/wine-run.sh build/bin/log_cost_probe.exe "Z:${work//\//\\}" "$lines" "$rounds")
read -r once batched < <(sed -n 's/^at once \([0-9.]*\) batched \([0-9.]*\).*/\1 \2/p' <<<"$out")
[ -n "${once:-}" ] || { echo "the probe failed: $out"; exit 1; }
total=$(grep -c 'extracting' "$work"/tvk_nlog_*.log || true)
[ "$total" -eq $((2 * lines * rounds)) ] || { echo "the log holds $total lines of $((2 * lines * rounds))"; exit 1; }
echo "log line, written at once: ${once} us (median of $rounds rounds of $lines lines)"
echo "log line, batched:         ${batched} us"
awk -v o="$once" -v b="$batched" 'BEGIN { printf "ratio:                     %.3f\n", b / o }'
