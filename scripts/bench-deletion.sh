#!/usr/bin/env bash
# Benchmark: a deletion list of 20,000 files in a tree (200 folders of 100 files), deleted by the
# launcher started with "__tvk_windel", beside "cmd /c rmdir /s /q" of the same tree under the same
# Wine in the same run. Each is run three times on a fresh tree; the best run counts. The launcher also
# deletes half the tree: a pass that grew faster than the list would show in the time per file.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
source scripts/wine-env.sh
wine_prepare_prefix
bench=build/bench-deletion
win_bench="Z:$(pwd -P)/$bench"
win_bench=${win_bench//\//\\}
per_folder=100

make_tree() {
  rm -rf "$bench/tree"
  for ((d = 0; d < folders; d++)); do
    mkdir -p "$bench/tree/f$d"
    (cd "$bench/tree/f$d" && for ((i = 0; i < per_folder; i++)); do : > "file$i.txt"; done)
  done
}

# The list: no semaphore, no mode, the files, then the folders (deepest first).
write_list() {
  python3 - "$win_bench" "$folders" "$per_folder" "$bench/list.txt" <<'PY'
import sys
root, folders, per, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
lines = ["", ""]
lines += [f"{root}\\tree\\f{d}\\file{i}.txt" for d in range(folders) for i in range(per)]
lines += [""] + [f"{root}\\tree\\f{d}" for d in range(folders)] + [f"{root}\\tree"]
open(out, "wb").write("".join(l + "\r\n" for l in lines).encode("utf-16-le"))
PY
}

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

rm -rf "$bench" && mkdir -p "$bench"
# The best of three deletions by the launcher of a tree of $folders folders.
launcher_ms() {
  local best=""
  for run in 1 2 3; do
    make_tree
    write_list
    start=$(now_ms)
    wine build/bin/mediastub.exe __tvk_windel "$win_bench\\list.txt"
    ms=$(( $(now_ms) - start ))
    [ ! -e "$bench/tree" ] || { echo "the launcher left files behind" >&2; exit 1; }
    [ -z "$best" ] || [ "$ms" -lt "$best" ] && best=$ms
  done
  echo "$best"
}

folders=100
half_launcher=$(launcher_ms)
folders=200
best_launcher=$(launcher_ms)

best_rmdir=""
for run in 1 2 3; do
  make_tree
  start=$(now_ms)
  wine cmd /c rmdir /s /q "$win_bench\\tree"
  ms=$(( $(now_ms) - start ))
  [ ! -e "$bench/tree" ] || { echo "rmdir left files behind" >&2; exit 1; }
  [ -z "$best_rmdir" ] || [ "$ms" -lt "$best_rmdir" ] && best_rmdir=$ms
done

files=$(( folders * per_folder ))
echo "delayed deletion of $files files in $folders folders (launcher, under Wine): ${best_launcher} ms"
echo "cmd /c rmdir /s /q of the same tree (same Wine):                          ${best_rmdir} ms"
echo "ratio: $(( best_launcher * 100 / best_rmdir ))% of rmdir's time"
echo "half the tree ($(( files / 2 )) files) by the launcher: ${half_launcher} ms;" \
  "microseconds per file: $(( half_launcher * 2000 / files )) (half), $(( best_launcher * 1000 / files )) (whole)"
rm -rf "$bench"
