#!/usr/bin/env bash
# The stand-in runtime as a setup file carries it, made with the host's tar and gzip: "runtime" (the
# folder: java.exe, unpack200.exe, bin\server\jvm.dll, splashscreen.dll, long names, a symbolic link,
# a file of exactly 512 bytes and the "release" file that names its version) and "jre.tar.gz" (its entries relative to the Java home). The demo
# needs only these; make_runtime.sh makes the tests' further runtimes from them.
# Usage: pack_runtime.sh OUTPUT BIN_DIR STANDIN_DIR
set -euo pipefail
out="$1" bin="$2" standin="$3"
rm -rf "$out"
rt="$out/runtime"
long_dir="lib/$(printf 'd%.0s' $(seq 1 120))"
mkdir -p "$rt/bin/server" "$rt/lib/ext" "$rt/$long_dir"
cp "$bin/standin_java.exe" "$rt/bin/java.exe"
cp "$bin/standin_unpack200.exe" "$rt/bin/unpack200.exe"
cp "$standin/x64/jvm.dll" "$rt/bin/server/jvm.dll"
cp "$standin/splash/splashscreen.dll" "$rt/bin/splashscreen.dll"
printf 'stderr=openjdk version "21.0.2" 2024-01-16\n' > "$rt/bin/standin.txt"
printf 'IMPLEMENTOR="Stand-in"\nJAVA_VERSION="21.0.2"\n' > "$rt/release"
head -c 512 /dev/zero | tr '\0' 'a' > "$rt/lib/exact512.bin"
echo "deep" > "$rt/$long_dir/$(printf 'n%.0s' $(seq 1 110)).txt"
seq 1 20000 > "$rt/lib/tools.jar"
ln -s tools.jar "$rt/lib/link.jar"
tar -C "$rt" -czf "$out/jre.tar.gz" release bin lib
