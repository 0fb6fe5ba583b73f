#!/usr/bin/env bash
# The stand-in runtimes of the tests, made with the host's tar and gzip: "runtime" and "jre.tar.gz"
# from pack_runtime.sh; "packed.tar.gz" (the same with a jar of its own packed) and "damaged.tar.gz";
# "app.jar.pack" and "app.jar", an included packed jar and what it unpacks to; "x86.tar.gz", the
# runtime with a 32-bit jvm.dll, which a 64-bit launcher cannot load; "full", "failing-*.tar.gz",
# "linked" and "many.tar.gz", see below.
# Usage: make_runtime.sh OUTPUT BIN_DIR STANDIN_DIR
set -euo pipefail
out="$1" standin="$3"
bash "$(dirname "$0")/pack_runtime.sh" "$@"
rt="$out/runtime"

# A packed runtime: its lib\tools.jar travels as lib\tools.jar.pack (the stand-in's packs are gzip streams).
cp -r "$rt" "$out/packed"
gzip -c "$rt/lib/tools.jar" > "$out/packed/lib/tools.jar.pack"
rm "$out/packed/lib/tools.jar" "$out/packed/lib/link.jar"
tar -C "$out/packed" -czf "$out/packed.tar.gz" bin lib
rm -rf "$out/packed"

cp -r "$rt" "$out/x86"
cp "$standin/x86/jvm.dll" "$out/x86/bin/server/jvm.dll"
tar -C "$out/x86" -czf "$out/x86.tar.gz" bin lib
rm -rf "$out/x86"

size=$(stat -c %s "$out/jre.tar.gz")
cp "$out/jre.tar.gz" "$out/damaged.tar.gz"
printf '\xff\x00\xff\x00\xff\x00\xff\x00' | dd of="$out/damaged.tar.gz" bs=1 seek=$((size / 2)) conv=notrunc status=none

printf 'application classes\n' > "$out/app.jar"
gzip -c "$out/app.jar" > "$out/app.jar.pack"

# Beside "full/setup.exe", its extract-and-exit folder holds the first included file's name as a link
# to /dev/full, where every write fails.
mkdir -p "$out/full/setup.exe.test"
ln -s /dev/full "$out/full/setup.exe.test/tvkruntime.jar"

# Runtimes whose entry "sub" cannot be written: 2000 small files and the directory "sub", then a file
# "sub" appended with tar -r: 5 MB ("failing-large"), or 10 bytes followed by 2000 more files
# ("failing-small").
failing="$out/failing"
mkdir -p "$failing/first/sub" "$failing/large" "$failing/small"
for i in $(seq 1 2000); do
  echo "first $i" > "$failing/first/f$i.bin"
  echo "later $i" > "$failing/small/g$i.bin"
done
head -c $((5 << 20)) /dev/zero > "$failing/large/sub"
echo "ten bytes" > "$failing/small/sub"
for size in large small; do
  tar -C "$failing/first" --sort=name -cf "$failing/$size.tar" .
  (cd "$failing/$size" && tar --sort=name -rf "../$size.tar" sub $(ls | grep -v '^sub$' || true))
  gzip -c "$failing/$size.tar" > "$out/failing-$size.tar.gz"
done
rm -rf "$failing"

# A directory holding the runtime archive and, as "jre", a link to the empty folder "linked-target".
mkdir -p "$out/linked" "$out/linked-target"
cp "$out/jre.tar.gz" "$out/linked/jre.tar.gz"
ln -s ../linked-target "$out/linked/jre"

# A runtime of many small files in a few folders, whose unpacking takes long enough to be cancelled
# while the writers are at work: 24000 files of one line each, written straight into the archive.
python3 - "$out/many.tar.gz" <<'PYTHON'
import io, sys, tarfile
with tarfile.open(sys.argv[1], "w:gz") as archive:
    for folder in "abcdef":
        for n in range(4000):
            data = b"file %d\n" % n
            entry = tarfile.TarInfo("lib/%s/f%04d.txt" % (folder, n))
            entry.size = len(data)
            archive.addfile(entry, io.BytesIO(data))
PYTHON
