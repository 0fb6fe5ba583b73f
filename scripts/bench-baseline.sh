# Shared by the start-up benchmarks (sourced): the Wine session, the native baseline programs, the
# stand-in runtime and the timing helpers.
source scripts/wine-env.sh

# A fresh wineserver that stays for the run, the baseline programs and the stand-in runtime's
# fixtures (make_runtime.sh) in the folder "$1".
prepare_bench() {
  wine_prepare_prefix
  wineserver -k </dev/null >/dev/null 2>&1 || true
  wineserver -p60 </dev/null >/dev/null 2>&1
  build_baseline_programs "$1"
  bash tests/startup/make_runtime.sh "$1/fixture" build/bin build/standin >/dev/null
}

# Writes "$1/empty.exe" (only returns) and "$1/hello.exe" (says hello in a message box, which returns
# at once without a display, so that it pays for the window system as every GUI program does).
build_baseline_programs() {
  local dir=$1
  printf '#include <windows.h>\nint WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return 0; }\n' > "$dir/empty.c"
  printf '#include <windows.h>\nint WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {\n  MessageBoxW(0, L"Hello, world", L"Hello", MB_OK);\n  return 0;\n}\n' > "$dir/hello.c"
  for program in empty hello; do
    x86_64-w64-mingw32-gcc -O2 -static -s -mwindows "$dir/$program.c" -o "$dir/$program.exe"
  done
}

# Each run: milliseconds from start to the end of the process.
time_ms() {
  local start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  echo $(( ($(date +%s%N) - start) / 1000000 ))
}
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# Runs the baseline programs of "$1" and the command after LABEL ("$2") in turn, RUNS times
# (default 11), and prints the median of each and the command's ratio to the hello-world program
# beside GOAL (default 2), with the machine's load average before and after: other work on the
# machine stretches the runs unevenly.
compare_with_baseline() {
  local dir=$1 label=$2 runs=${RUNS:-11} goal=${GOAL:-2} load_before
  load_before=$(cut -d' ' -f1 /proc/loadavg)
  shift 2
  local empty=() hello=() program=()
  wine "$dir/hello.exe" >/dev/null 2>&1
  for i in $(seq 1 "$runs"); do
    empty+=("$(time_ms wine "$dir/empty.exe")")
    hello+=("$(time_ms wine "$dir/hello.exe")")
    program+=("$(time_ms "$@")")
  done
  local empty_ms hello_ms program_ms
  empty_ms=$(printf '%s\n' "${empty[@]}" | median)
  hello_ms=$(printf '%s\n' "${hello[@]}" | median)
  program_ms=$(printf '%s\n' "${program[@]}" | median)
  printf '%-20s %s ms (median of %s)\n' "empty .exe:" "$empty_ms" "$runs" "hello-world .exe:" "$hello_ms" "$runs" \
    "$label:" "$program_ms" "$runs"
  awk -v s="$program_ms" -v h="$hello_ms" -v g="$goal" 'BEGIN { printf "%-20s %.2f (goal %s or less)\n", "ratio:", s / h, g }'
  printf '%-20s %s before, %s after\n' "load average:" "$load_before" "$(cut -d' ' -f1 /proc/loadavg)"
}
