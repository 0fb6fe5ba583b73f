#!/usr/bin/env bash
# Benchmark: a 100 MB runtime download from the loopback HTTP server of the download tests, by the
# download probe under Wine, with and without the SHA-256 check (the archive hashed while it is
# written). The two setups run alternately in one session; the medians and the ratio are printed,
# for the loopback at full speed (where the CPU, not the connection, sets the pace) and for a
# connection held to RATE_MB megabytes a second (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/bin/download_probe.exe ] && [ -x build/host/mkmedia ] || bash scripts/build.sh >/dev/null
source scripts/bench-baseline.sh
runs=${RUNS:-9}
size_mb=${SIZE_MB:-100}
bench=$(pwd)/build/bench-digest
rm -rf "$bench" && mkdir -p "$bench/work"

head -c "${size_mb}M" /dev/urandom > "$bench/jre.tar.gz"
digest=$(sha256sum "$bench/jre.tar.gz" | cut -d' ' -f1)
printf 'file tvkruntime.jar %s\n' "$(pwd)/build/standin/tvkruntime.jar" > "$bench/unchecked.txt"
{ cat "$bench/unchecked.txt"; echo "digest $digest"; } > "$bench/checked.txt"
for setup in unchecked checked; do
  build/host/mkmedia build/bin/download_probe.exe "$bench/$setup.txt" "$bench/$setup.exe" >/dev/null
done

setsid python3 tests/download/loopback_server.py "$bench/jre.tar.gz" "$bench/port" </dev/null >"$bench/server.log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do [ -f "$bench/port" ] && break; sleep 0.1; done
port=$(cut -d' ' -f1 "$bench/port")
address="http://127.0.0.1:$port/archive/jre.tar.gz"

wine_prepare_prefix
wineserver -p60 </dev/null >/dev/null 2>&1 || true
# One download of each first: the file is the archive.
download() { (cd "$bench/work" && rm -f jre.tar.gz && wine "$bench/$1.exe" waits 20 5 download "$address"); }
for setup in unchecked checked; do
  download $setup >/dev/null 2>&1
  cmp -s "$bench/work/jre.tar.gz" "$bench/jre.tar.gz" || { echo "the $setup download is not the archive" >&2; exit 1; }
done

# Alternating runs of both setups from "$address"; prints the medians and the ratio under LABEL ($1).
compare() {
  local unchecked=() checked=() unchecked_ms checked_ms
  for i in $(seq 1 "$runs"); do
    unchecked+=("$(time_ms download unchecked)")
    checked+=("$(time_ms download checked)")
  done
  unchecked_ms=$(printf '%s\n' "${unchecked[@]}" | median)
  checked_ms=$(printf '%s\n' "${checked[@]}" | median)
  echo "$1:"
  echo "  unchecked: ${unchecked_ms} ms (median of $runs; runs: ${unchecked[*]})"
  echo "  SHA-256:   ${checked_ms} ms (median of $runs; runs: ${checked[*]})"
  awk -v c="$checked_ms" -v u="$unchecked_ms" \
    'BEGIN { printf "  ratio: %.3f, hashing costs %.1f%% of the download (goal 5%% or less)\n", c / u, (c - u) * 100 / u }'
}
compare "${size_mb} MB from the loopback at full speed"
rate=${RATE_MB:-20}
address="http://127.0.0.1:$port/rate/$rate/jre.tar.gz"
compare "${size_mb} MB from the loopback held to $rate MB/s"
rm -rf "$bench"
