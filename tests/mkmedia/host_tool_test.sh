#!/usr/bin/env bash
# The Linux build of mkmedia writes the same bytes as the Windows one run under Wine, refuses the same
# mistakes with the same exit code, and each reads the other's setup file with --show alike.
#
# usage: host_tool_test.sh HOST_MKMEDIA WINDOWS_MKMEDIA LAUNCHER_IMAGE RUNTIME_JAR WORK_DIR

set -u
host=$1
windows=$2
launcher=$3
jar=$4
work=$5
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../scripts/wine-env.sh"
close_caller_descriptors
wine_prepare_prefix

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work" && mkdir -p "$work/runtime/bin/server" "$work/linux/lib/server" "$work/lib"
cp "$jar" "$work/tvkruntime.jar"
# A Windows x64 runtime as far as the builder looks: the launcher image is an x64 image too.
cp "$launcher" "$work/runtime/bin/server/jvm.dll"
printf 'JAVA_VERSION="17.0.2"\n' > "$work/runtime/release"
tar -C "$work/runtime" -czf "$work/jre.tar.gz" release bin
# A Linux runtime: the host tool is an ELF image.
cp "$host" "$work/linux/lib/server/libjvm.so"
tar -C "$work/linux" -czf "$work/linux.tar.gz" lib
head -c 100000 /dev/urandom > "$work/lib/payload.bin"
printf 'params\n' > "$work/params.bin"
cat > "$work/good.txt" <<'DESC'
product Grüße Tool
checkflag 1
config 122 my.Main
config+ 126 17
config 10003 "tab\there\x01"
unset 150
message 1010 "Kein \"Main\"\nda \u00E9"
language de_CH 20013 Grüezi
language de 1000 Fehler
file tvkruntime.jar tvkruntime.jar
file jre.tar.gz jre.tar.gz
file user\payload.bin lib/payload.bin
file empty.txt "empty.txt"
data setup.params params.bin
DESC
: > "$work/empty.txt"

# Both write from the same description, each in its own path form.
cd "$work"
"$host" "$launcher" good.txt host.exe > host.out || fail "the host tool did not write: $(cat host.out)"
wine "$windows" "$(winepath -w "$launcher")" good.txt windows.exe </dev/null > windows.out 2>&1 ||
  fail "the Windows tool did not write: $(cat windows.out)"
cmp host.exe windows.exe || fail "the setup files differ"

# --show of the other's file lists the same (apart from line ends and the file's own name).
"$host" --show windows.exe | sed 1s/^windows.exe:// > host-show.txt || fail "host --show failed"
wine "$windows" --show host.exe </dev/null | tr -d '\r' | sed 1s/^host.exe:// > windows-show.txt ||
  fail "Windows --show failed"
diff host-show.txt windows-show.txt || fail "the listings differ"
grep -qF '  user\payload.bin  100000 bytes' host-show.txt || fail "the listing lacks the included file"
grep -qE '^  jre.tar.gz  [0-9]+ bytes, Java 17.0.2  runtime, blocked gzip$' host-show.txt || fail "the listing lacks the runtime's version"

# The same mistakes are refused by both with exit code 1 and the same reason.
printf 'not a runtime\n' > broken.tar.gz
mistakes=(
  'file readme.txt params.bin'
  $'file tvkruntime.jar tvkruntime.jar\nfile jre.tar.gz broken.tar.gz'
  $'file tvkruntime.jar tvkruntime.jar\nfile jre.tar.gz linux.tar.gz'
  $'file tvkruntime.jar tvkruntime.jar\nfile a.txt params.bin\nfile A.txt params.bin'
  $'file tvkruntime.jar tvkruntime.jar\nfile a*.txt params.bin'
  $'file tvkruntime.jar tvkruntime.jar\nconfig 107 windowed'
  $'file tvkruntime.jar tvkruntime.jar\nconfig MinJavaVersion seventeen'
  $'file tvkruntime.jar tvkruntime.jar\nconfig MinVersion 17'
  'config 126'
)
for mistake in "${mistakes[@]}"; do
  printf '%s\n' "$mistake" > mistake.txt
  "$host" "$launcher" mistake.txt out.exe 2> host.err && fail "the host tool took: $mistake"
  wine "$windows" "$(winepath -w "$launcher")" mistake.txt out.exe </dev/null 2> windows.err >/dev/null &&
    fail "the Windows tool took: $mistake"
  [ ! -e out.exe ] || fail "a refused description left a file: $mistake"
  # The reasons agree up to the paths, which each names in its own form.
  reason() { sed -e 's/^mkmedia: mistake.txt: //' -e 's/ (.*) is not/ is not/' -e 's/\r$//' "$1"; }
  [ "$(reason host.err)" = "$(reason windows.err)" ] ||
    fail "the reasons differ for '$mistake': $(cat host.err) / $(cat windows.err)"
done
# Options after the operands, and the same refusals of wrong ones.
"$host" "$launcher" good.txt host-v.exe -v > host-v.out || fail "the host tool did not take -v last: $(cat host-v.out)"
cmp host.exe host-v.exe || fail "-v last wrote another file"
grep -qF '  user\payload.bin  100000 bytes  from ' host-v.out || fail "-v last listed nothing: $(cat host-v.out)"
for arguments in "good.txt --check" "--list -v" "--frobnicate" "a b" "--check good.txt --show host.exe"; do
  # shellcheck disable=SC2086
  "$host" $arguments > host.out 2>&1
  host_status=$?
  # shellcheck disable=SC2086
  wine "$windows" $arguments </dev/null > windows.out 2>&1
  windows_status=$?
  [ "$host_status" = "$windows_status" ] || fail "'$arguments': exit codes $host_status and $windows_status"
  diff <(head -n 1 host.out) <(head -n 1 windows.out | tr -d '\r') || fail "'$arguments': the answers differ"
done
echo "host and Windows mkmedia agree"
