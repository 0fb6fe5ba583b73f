#!/usr/bin/env python3
"""Writes a tree shaped like a Java runtime, the same bytes on every run: about 270 MB in some 3,200
files, compressing to about half as gzip does a real runtime. One large module image of text-like and
binary-like pieces, packed module files that hardly compress, native libraries of skewed bytes, and
some 3,000 small text files (legal texts, headers, configuration, documentation).

usage: runtime-like-tree.py FOLDER
"""
import itertools
import os
import random
import sys

rng = random.Random(20261213)
root = sys.argv[1]

# Words of a made-up language: text and code compress as real ones do (a skewed vocabulary, repeats).
vocabulary = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz_") for _ in range(rng.randint(2, 12)))
              for _ in range(4000)]
weights = list(itertools.accumulate(1.0 / (i + 1) ** 1.1 for i in range(len(vocabulary))))
# Bytes of native code: a skewed distribution (many zeros, a few common opcodes).
skew = bytes(rng.choice([0] * 200 + list(range(256)) + [0xFF] * 30 + [0x48, 0x8B, 0x89, 0xE8] * 20) for _ in range(256))


def text(size):
    out, length = [], 0
    while length < size:
        # Lines of 4 to 16 words; one in three repeats a recent line, as code and licences do.
        if out and rng.random() < 0.25:
            line = out[-rng.randint(1, min(len(out), 30))]
        else:
            line = " ".join(rng.choices(vocabulary, cum_weights=weights, k=rng.randint(4, 16))) + "\n"
        out.append(line)
        length += len(line)
    return "".join(out).encode()[:size]


def binary(size):
    # Blocks of 256 skewed bytes; one in three repeats an earlier block of the last 8 KiB.
    data = bytearray(rng.randbytes(size).translate(skew))
    for at in range(8192, size - 256, 256):
        if rng.random() < 0.33:
            start = at - 256 * rng.randint(1, 32)
            data[at:at + 256] = data[start:start + 256]
    return bytes(data)


def packed(size):
    return rng.randbytes(size)


def write(path, data):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(data)


# The module image: 64 KiB pieces, text-like and binary-like in turn (~130 MB).
pieces = []
for i in range(2000):
    pieces.append(text(65536) if i % 3 else binary(65536))
write("lib/modules", b"".join(pieces))
# Packed modules (~40 MB), native libraries (~45 MB), a source archive (~12 MB).
for i in range(70):
    write(f"jmods/module{i:02d}.jmod", packed(rng.randint(100_000, 1_300_000)))
for i in range(60):
    folder = "bin" if i % 2 else "lib"
    write(f"{folder}/native{i:02d}.dll", binary(rng.randint(100_000, 1_400_000)))
write("lib/src.zip", packed(12_000_000))
# Small files: some 3,000 of 1 to 24 KB of text.
for i in range(3050):
    folder = ("legal/java.base", "include/win32", "conf/security", "lib/security", "man/docs", "lib/fonts")[i % 6]
    write(f"{folder}/d{i % 40:02d}/file{i:04d}.txt", text(rng.randint(1000, 24000)))
