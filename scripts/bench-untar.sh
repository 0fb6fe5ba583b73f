#!/usr/bin/env bash
# Runtime unpacking beside the host's `tar xzf`, for two archives: 3000 small files (about 110 MB, half
# text, half random bytes) and a runtime-like tree (scripts/runtime-like-tree.py: some 3,200 files,
# 277 MB, mixed compressibility). Each is unpacked as the user's archive (`tar czf`, gzip's default
# level) and as the builder's blocked rewriting of it (inflated on every core), by the launcher's
# unpacking (untarRuntime through unpack_probe.exe under Wine, its own time) and by `tar xzf` of the same
# archive, in turn, ROUNDS times (default 5). Prints the medians, the ratios, the sizes, where the time
# goes (inflating alone, inflating and tar reading without writing), and the machine's load.
#
# usage: scripts/bench-untar.sh [small|runtime|both]   (ROUNDS=N in the environment)
set -euo pipefail
cd "$(dirname "$0")/.."
which=${1:-both}
rounds=${ROUNDS:-5}
[ -x build/bin/unpack_probe.exe ] || { cmake --preset default >/dev/null && cmake --build --preset default >/dev/null; }
work=$(mktemp -d /tmp/bench-untar.XXXXXX)
trap 'rm -rf "$work"' EXIT
winpath() { echo "Z:${1//\//\\}"; }
probe() { scripts/wine-run.sh build/bin/unpack_probe.exe "$@" 2>/dev/null; }
ms_now() { echo $(( $(date +%s%N) / 1000000 )); }
median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

make_small() {
  mkdir -p "$1/lib"
  for d in $(seq 1 30); do
    mkdir -p "$1/lib/d$d"
    for f in $(seq 1 100); do
      # half compressible text, half random bytes: about 44 KB a file
      { seq $((d * f)) $((d * f + 2500)); head -c 24000 /dev/urandom; } > "$1/lib/d$d/f$f.bin"
    done
  done
}

make_runtime() { python3 scripts/runtime-like-tree.py "$1"; }

# One timed unpacking into a fresh folder; prints the milliseconds.
host_untar() {
  rm -rf "$work/out" && mkdir -p "$work/out" && sync
  local start; start=$(ms_now)
  tar -C "$work/out" -xzf "$1"
  echo $(( $(ms_now) - start ))
}
launcher_untar() {
  rm -rf "$work/out" && mkdir -p "$work/out" && sync
  local out; out=$(probe untar "$(winpath "$1")" "$(winpath "$work/out")" "$2")
  local ms; ms=$(sed -n 's/^untar 1 ms \([0-9]*\).*/\1/p' <<<"$out")
  [ -n "$ms" ] || { echo "unpacking failed: $out" >&2; exit 1; }
  diff -r "$work/src" "$work/out" >/dev/null || { echo "unpacked trees differ" >&2; exit 1; }
  echo "$ms"
}

bench() {
  local name=$1
  rm -rf "$work/src" && mkdir -p "$work/src"
  "make_$name" "$work/src"
  local files unpacked
  files=$(find "$work/src" -type f | wc -l)
  unpacked=$(du -sb "$work/src" | cut -f1)
  tar -C "$work/src" -czf "$work/user.tar.gz" .
  local made; made=$(probe block "$(winpath "$work/user.tar.gz")" "$(winpath "$work/blocked.tar.gz")")
  [[ $made == blocked* ]] || { echo "the builder's rewriting failed: $made"; exit 1; }
  local user_size blocked_size
  user_size=$(stat -c %s "$work/user.tar.gz")
  blocked_size=$(stat -c %s "$work/blocked.tar.gz")
  echo "== $name: $files files, $unpacked bytes unpacked"
  echo "archive:   user's $user_size bytes, blocked $blocked_size bytes ($(ratio "$blocked_size" "$user_size") times; rewriting ${made#blocked ms } ms under Wine)"
  local tar_user="" launcher_user="" tar_blocked="" launcher_blocked="" round
  for round in $(seq 1 "$rounds"); do
    # In turn, starting one further each round, so that no kind always runs first.
    local kinds=(tar_user launcher_user tar_blocked launcher_blocked) i
    for i in 0 1 2 3; do
      local kind=${kinds[$(( (i + round) % 4 ))]} ms
      case $kind in
        tar_user) ms=$(host_untar "$work/user.tar.gz"); tar_user+=" $ms" ;;
        tar_blocked) ms=$(host_untar "$work/blocked.tar.gz"); tar_blocked+=" $ms" ;;
        launcher_user) ms=$(launcher_untar "$work/user.tar.gz" "$unpacked"); launcher_user+=" $ms" ;;
        launcher_blocked) ms=$(launcher_untar "$work/blocked.tar.gz" "$unpacked"); launcher_blocked+=" $ms" ;;
      esac
    done
  done
  local tu lu tb lb
  tu=$(median <<<"$tar_user"); lu=$(median <<<"$launcher_user")
  tb=$(median <<<"$tar_blocked"); lb=$(median <<<"$launcher_blocked")
  echo "tar xzf, user's archive:    ${tu} ms   (runs:${tar_user})"
  echo "launcher, user's archive:   ${lu} ms   (runs:${launcher_user})   $(ratio "$lu" "$tu") times tar xzf"
  echo "tar xzf, blocked archive:   ${tb} ms   (runs:${tar_blocked})"
  echo "launcher, blocked archive:  ${lb} ms   (runs:${launcher_blocked})   $(ratio "$lb" "$tb") times tar xzf of it, $(ratio "$lb" "$tu") times tar xzf of the user's archive"
  # Where the time goes: inflating alone (the host's gzip, one thread), and inflating with the tar
  # reading but no files (the builder's check, one thread, under Wine).
  local start gz check
  start=$(ms_now); gzip -dc "$work/user.tar.gz" > /dev/null; gz=$(( $(ms_now) - start ))
  check=$(probe check "$(winpath "$work/user.tar.gz")" | sed -n 's/^check ms \([0-9]*\).*/\1/p')
  echo "inflating alone (gzip -dc, one thread): ${gz} ms; inflating and tar reading, no files (one thread): ${check} ms"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores, $rounds rounds"
case $which in
  small) bench small ;;
  runtime) bench runtime ;;
  *) bench small; bench runtime ;;
esac
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
