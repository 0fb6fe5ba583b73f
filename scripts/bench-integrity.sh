#!/usr/bin/env bash
# Benchmark: the launcher's integrity check over a 320 MB setup file (from its log's time stamps),
# beside the same CRC-32 computed natively by zlib on Linux over the same bytes, in the same run.
# The file cache is warmed first; each side runs three times and the best run counts.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
source scripts/wine-env.sh
wine_prepare_prefix
bench=build/bench-integrity
rm -rf "$bench" && mkdir -p "$bench/temp"
size_mb=320
head -c "${size_mb}M" /dev/urandom > "$bench/payload.bin"
printf 'file payload.bin payload.bin\nfile tvkruntime.jar ../standin/tvkruntime.jar\nconfig 2002 0\n' > "$bench/bench.txt"
wine build/bin/mkmedia.exe build/bin/mediastub.exe "$bench/bench.txt" "$bench/setup.exe" >/dev/null
cat "$bench/setup.exe" > /dev/null

temp_dirs=("$WINEPREFIX"/drive_c/users/*/Temp)
best_check=999999
for run in 1 2 3; do
  rm -f "${temp_dirs[@]/%//tvk_nlog_}"*.log
  TARVELINK_LOG=yes wine "$bench/setup.exe" -q >/dev/null 2>&1 || true
  log=$(ls "${temp_dirs[@]/%//tvk_nlog_1.log}" 2>/dev/null | head -1)
  ms=$(python3 - "$log" <<'PY'
import re, sys
text = open(sys.argv[1], encoding='utf-8-sig', errors='replace').read()
def at(pattern):
    m = re.search(r'\[(\d+):(\d+)\] ' + pattern, text)
    return int(m.group(1)) * 1000 + int(m.group(2))
print(at('checksums:') - at('verifying integrity length'))
PY
)
  [ "$ms" -lt "$best_check" ] && best_check=$ms
done

best_native=$(python3 - "$bench/setup.exe" <<'PY'
import sys, time, zlib
best = None
for _ in range(3):
    start = time.perf_counter()
    crc = 0
    with open(sys.argv[1], 'rb') as f:
        while chunk := f.read(1 << 20):
            crc = zlib.crc32(chunk, crc)
    elapsed = time.perf_counter() - start
    best = elapsed if best is None or elapsed < best else best
print(max(1, round(best * 1000)))
PY
)
bytes=$(stat -c %s "$bench/setup.exe")
echo "integrity check (launcher, under Wine): ${best_check} ms, $(( bytes / 1000 / (best_check > 0 ? best_check : 1) )) MB/s"
echo "zlib CRC-32 on Linux, same file:        ${best_native} ms, $(( bytes / 1000 / best_native )) MB/s"
echo "ratio: $(( best_check * 100 / best_native ))% of the native time"
rm -rf "$bench"
