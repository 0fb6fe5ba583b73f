# Shared by the start-up benchmarks (sourced): the native baseline programs and the timing helpers.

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
