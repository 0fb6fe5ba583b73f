#!/usr/bin/env bash
# Runtime archives made with the host's tar and gzip: a normal one with directories, long names, a
# symbolic link, an empty file and files of exactly 512 bytes; the same archive cut short and with
# damaged compressed data; one file that ends without closing records; and a folder whose files
# (small.txt, and large.bin for an entry written while it is unpacked) are links to /dev/full, where
# every write fails.
set -euo pipefail
root="$1"
corpus="${2:-}"
build="$3"
rm -rf "$root"
src="$root/src"
long_dir="lib/$(printf 'd%.0s' $(seq 1 120))"
long_file="$long_dir/$(printf 'n%.0s' $(seq 1 110)).txt"
mkdir -p "$src/bin" "$src/lib/ext" "$src/$long_dir" "$root/full"
head -c 512 /dev/zero | tr '\0' 'a' > "$src/bin/exact512.bin"
head -c 1024 /dev/zero | tr '\0' 'b' > "$src/lib/exact1024.bin"
: > "$src/lib/empty.txt"
seq 1 30000 > "$src/lib/numbers.txt"
echo "deep" > "$src/$long_file"
echo "linked" > "$src/lib/target.txt"
ln -s target.txt "$src/lib/link.txt"
tar -C "$src" -cf "$root/normal.tar" bin lib
gzip -c "$root/normal.tar" > "$root/normal.tar.gz"

# Cut inside the data of numbers.txt, and damaged in the middle of the compressed stream.
size=$(stat -c %s "$root/normal.tar.gz")
head -c $((size / 2)) "$root/normal.tar.gz" > "$root/truncated.tar.gz"
cp "$root/normal.tar.gz" "$root/damaged.tar.gz"
printf '\xff\x00\xff\x00\xff\x00\xff\x00' | dd of="$root/damaged.tar.gz" bs=1 seek=$((size / 2)) conv=notrunc status=none

# One 700-byte file, then the end of the data: no closing zero records.
mkdir -p "$root/one"
head -c 700 /dev/zero | tr '\0' 'c' > "$root/one/only.bin"
tar -C "$root/one" -cf "$root/one.tar" only.bin
head -c $((512 + 1024)) "$root/one.tar" | gzip -c > "$root/unclosed.tar.gz"

# A file whose writes all fail: its name in the folder "full" is a link to /dev/full.
mkdir -p "$root/small"
seq 1 4000 > "$root/small/small.txt"
tar -C "$root/small" -czf "$root/small.tar.gz" small.txt
ln -s /dev/full "$root/full/small.txt"
ln -s /dev/full "$root/full/large.bin"

# The stand-in runtime (the build's stand-in java.exe and jvm.dll) with a hard link, a UTF-8 name, a
# name that needs the ustar prefix field and an empty file, packed by the common writers (bsdtar's
# formats are those of Windows' own tar.exe and of macOS), each archive with GNU tar's extraction
# beside it.
packers="$root/packers"
tree="$packers/tree"
deep="lib/$(printf 'd%.0s' $(seq 1 60))/$(printf 'e%.0s' $(seq 1 60))"
mkdir -p "$tree/bin/server" "$tree/lib/ext" "$tree/$deep" "$packers/ref"
seq 1 20000 > "$tree/lib/tools.jar"
ln "$tree/lib/tools.jar" "$tree/lib/ext/hard.jar"
cp "$build/bin/standin_java.exe" "$tree/bin/java.exe"
cp "$build/standin/x64/jvm.dll" "$tree/bin/server/jvm.dll"
: > "$tree/lib/empty.txt"
echo "caf" > "$tree/lib/café.txt"
echo "deep" > "$tree/$deep/$(printf 'n%.0s' $(seq 1 90)).txt"
for format in gnu posix ustar oldgnu; do
    tar -C "$tree" --format=$format -czf "$packers/gnutar-$format.tar.gz" bin lib
done
tar -C "$tree" -czf "$packers/gnutar-dot.tar.gz" .
(cd "$tree" && find bin lib -type f | sort | tar -czf "$packers/gnutar-files-only.tar.gz" -T -)
for format in PAX GNU; do
    python3 - "$tree" "$packers/python-$format.tar.gz" "$format" <<'PY'
import os, sys, tarfile
tree, out, fmt = sys.argv[1:]
with tarfile.open(out, "w:gz", format=getattr(tarfile, fmt + "_FORMAT")) as tar:
    for name in ("bin", "lib"):
        tar.add(os.path.join(tree, name), arcname=name)
PY
done
bsdtar -C "$tree" -czf "$packers/bsdtar.tar.gz" bin lib
bsdtar -C "$tree" --format=pax -czf "$packers/bsdtar-pax.tar.gz" bin lib
for archive in "$packers"/*.tar.gz; do
    ref="$packers/ref/$(basename "$archive" .tar.gz)"
    mkdir -p "$ref"
    tar -C "$ref" -xzf "$archive"
done

# The shared corpus of other projects' test archives, beside the source tree, with GNU tar's
# extraction of each (only regular files and folders kept) and its exit status.
if [ -n "$corpus" ] && [ -d "$corpus" ]; then
    (cd "$corpus" && find . -type f \( -name '*.gz' -o -name '*.tgz' \) | sort) | while read -r rel; do
        rel="${rel#./}"
        out="$root/corpus/$rel"
        mkdir -p "$(dirname "$out")" "$out.ref"
        cp "$corpus/$rel" "$out"
        status=0
        timeout 60 tar -C "$out.ref" --no-same-owner --no-same-permissions -xzf "$out" >/dev/null 2>&1 || status=$?
        find "$out.ref" -mindepth 1 ! -type f ! -type d -delete
        chmod -R u+rwX "$out.ref"
        echo "$status" > "$out.status"
        find "$out.ref" -type f | wc -l > "$out.files"
    done
    # Names that are not UTF-8 are read in the ANSI code page, 1252 under the tests' Wine; GNU tar
    # keeps their bytes, which no Windows name holds. The reference takes the names the reader makes.
    python3 - "$root/corpus" <<'PY'
import os, sys
def ansi(name):
    try:
        name.decode("utf-8")
        return name
    except UnicodeDecodeError:
        # Windows maps the five bytes code page 1252 leaves undefined to the characters of their value.
        return "".join(chr(b) if b in (0x81, 0x8D, 0x8F, 0x90, 0x9D) else bytes([b]).decode("cp1252") for b in name).encode()
for folder, dirs, files in os.walk(os.fsencode(sys.argv[1]), topdown=False):
    for name in dirs + files:
        if ansi(name) != name:
            os.rename(os.path.join(folder, name), os.path.join(folder, ansi(name)))
PY
fi
