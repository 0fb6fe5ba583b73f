#!/usr/bin/env bash
# The runtime as the builder carries it: "jre.tar.gz" rewritten as blocked gzip, which --show names,
# and still an ordinary .tar.gz: GNU tar, bsdtar and Python's tarfile read the carried archive to the
# tree it was made from. "blockruntime off" carries the archive as it is. (Python's stream mode, "r|gz",
# fails on any gzip extra field before CPython's fix of gh-107398 (3.14): it reads the field's bytes
# through the decompressor. The same holds for BGZF files; the file mode is what tarfile.open uses.)
#
# usage: blocked_runtime_test.sh HOST_MKMEDIA LAUNCHER_IMAGE RUNTIME_JAR WORK_DIR

set -u
host=$1
launcher=$2
jar=$3
work=$4

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work" && mkdir -p "$work/tree/bin" "$work/tree/lib/ext"
cd "$work"
cp "$jar" tvkruntime.jar
# Some megabytes, so that the archive has several members: text, random bytes, small and empty files.
seq 1 700000 > tree/lib/numbers.txt
head -c 3000000 /dev/urandom > tree/lib/random.bin
for i in $(seq 1 200); do echo "file $i" > "tree/lib/ext/f$i.txt"; done
: > tree/bin/empty.txt
ln -s ../lib/numbers.txt tree/bin/link.txt
# The builder takes only a runtime whose JVM library is an x64 Windows image: the launcher is one.
mkdir -p tree/bin/server && cp "$launcher" tree/bin/server/jvm.dll
tar -C tree -czf jre.tar.gz bin lib

# The carried runtime, read out of a setup file: its size from --show, its bytes behind the size
# field that precedes them, descrambled.
carried() {
  local setup=$1 out=$2 size
  size=$("$host" --show "$setup" | sed -n 's/^  jre.tar.gz  \([0-9]*\) bytes.*/\1/p')
  [ -n "$size" ] || fail "--show of $setup lists no jre.tar.gz"
  python3 - "$setup" "$size" "$out" <<'PY' || fail "the runtime cannot be found in $1"
import struct, sys
setup, size, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
data = open(setup, "rb").read()
# The included file's 64-bit size, then its scrambled bytes, which begin a gzip member.
at = data.find(struct.pack("<Q", size) + bytes(b ^ 0xA7 for b in b"\x1f\x8b\x08"))
assert at >= 0
open(out, "wb").write(bytes(b ^ 0xA7 for b in data[at + 8:at + 8 + size]))
PY
}

for mode in on off; do
  printf 'product Blocked\nblockruntime %s\nfile tvkruntime.jar tvkruntime.jar\nfile jre.tar.gz jre.tar.gz\n' $mode > $mode.txt
  "$host" "$launcher" $mode.txt $mode.exe > $mode.out || fail "the tool did not write ($mode): $(cat $mode.out)"
  carried $mode.exe $mode.tar.gz
done
"$host" --show on.exe | grep -q '^  jre.tar.gz  [0-9]* bytes, Java version not known ([^)]*)  runtime, blocked gzip$' || fail "--show does not say blocked"
"$host" --show off.exe | grep -q '^  jre.tar.gz  [0-9]* bytes, Java version not known ([^)]*)  runtime, not blocked$' || fail "--show does not say not blocked"
cmp -s off.tar.gz jre.tar.gz || fail "blockruntime off changed the archive"
cmp -s on.tar.gz jre.tar.gz && fail "the runtime was not rewritten"
members=$(python3 - on.tar.gz <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
at = count = 0
while at < len(data):
    assert data[at + 12:at + 14] == b"TB", at
    at += int.from_bytes(data[at + 16:at + 20], "little")
    count += 1
assert at == len(data)
print(count)
PY
) || fail "the members' lengths do not lead from one to the next"
[ "$members" -ge 5 ] || fail "only $members members"
gzip -t on.tar.gz || fail "gzip -t refuses it"

# Each reader's tree, beside the tree the archive was made from.
check() {
  local reader=$1
  diff -r --no-dereference tree "out-$reader" > "diff-$reader.txt" || fail "$reader reads another tree: $(head -5 diff-$reader.txt)"
}
mkdir out-gnutar out-bsdtar out-python
tar -C out-gnutar -xzf on.tar.gz || fail "GNU tar refuses it"
check gnutar
bsdtar -C out-bsdtar -xf on.tar.gz || fail "bsdtar refuses it"
check bsdtar
python3 - on.tar.gz out-python <<'PY' || fail "Python's tarfile refuses it"
import sys, tarfile
with tarfile.open(sys.argv[1]) as tar:
    tar.extractall(sys.argv[2])
PY
check python
echo "the blocked runtime ($members members) reads as the tree it was made from"
