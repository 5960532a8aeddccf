#!/usr/bin/env bash
# Writes the seed corpora of the fuzz targets into OUT/<target>/, made by the
# project's own tools (qar, textool and fuzz-audio-seeds from BUILD/bin) and by
# the formats' layouts written out here; nothing comes from outside the project.
#   scripts/fuzz-seeds.sh BUILD OUT
set -euo pipefail
build=$(cd "$1" && pwd)
rm -rf "$2"
mkdir -p "$2"
out=$(cd "$2" && pwd)
qar="$build/bin/qar"
textool="$build/bin/textool"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for t in qar-open qar-edit qar-chunks key-catalogue download-answer update-installer ini gbk-path tex wave \
         music-stream music-cfg; do
  mkdir -p "$out/$t"
done

# Packages: stored and compressed files in nested folders, an empty file,
# a file of several compressed chunks, a tagged package.
mkdir -p "$work/src/maps/deep" "$work/src/items/000"
printf 'hello package\n' > "$work/src/readme.txt"
: > "$work/src/empty"
printf 't' > "$work/src/maps/deep/tiny"
python3 -c 'import sys; sys.stdout.write("".join("line %d\n" % i for i in range(3000)))' > "$work/src/maps/big.map"
printf 'tex' > "$work/src/items/000/00001.tex"
# Small data areas, so that whole packages stay within the inputs' length.
for p in plain compressed mixed empty; do "$qar" create "$out/qar-open/$p.qar" --size 4096 > /dev/null; done
"$qar" add "$out/qar-open/plain.qar" "$work/src/readme.txt" "$work/src/items" > /dev/null
"$qar" add -z "$out/qar-open/compressed.qar" "$work/src/readme.txt" "$work/src/empty" "$work/src/items" \
  "$work/src/maps/deep" > /dev/null
"$qar" add "$out/qar-open/mixed.qar" "$work/src/maps/deep" > /dev/null
"$qar" add -z "$out/qar-open/mixed.qar" "$work/src/items" > /dev/null
"$qar" tag "$out/qar-open/mixed.qar" 188 > /dev/null

# Key catalogues of the packages' directories.
"$qar" catalogue "$out/qar-open/compressed.qar" deep "$out/key-catalogue/deep.hash" > /dev/null
"$qar" catalogue "$out/qar-open/plain.qar" items "$out/key-catalogue/items.hash" > /dev/null

# Update packages: into the client's texture package, a new data package,
# loose files, tagged and untagged.
mkdir -p "$work/up/Texture1.qar/items" "$work/up/Data2.qar" "$work/up/music/x"
printf 'new a' > "$work/up/Texture1.qar/items/a.tex"
printf 'map' > "$work/up/Data2.qar/m.map"
printf 'ogg' > "$work/up/music/x/1.ogg"
printf 'patch' > "$work/up/patch.txt"
"$qar" create "$out/update-installer/tagged.qar" --size 4096 > /dev/null
"$qar" create "$out/update-installer/plain.qar" --size 4096 > /dev/null
(cd "$work/up" && "$qar" add "$out/update-installer/tagged.qar" Texture1.qar Data2.qar music patch.txt > /dev/null)
"$qar" tag "$out/update-installer/tagged.qar" 188 > /dev/null
(cd "$work/up" && "$qar" add -z "$out/update-installer/plain.qar" patch.txt music > /dev/null)

# .tex files in every format and both layouts, from pictures written here.
python3 - "$work" <<'PY'
import struct, sys, zlib
def png(path, w, h, alpha):
    rows = b"".join(b"\x00" + b"".join(bytes(((x * 37 + y * 11) & 0xFF, (x * 5) & 0xFF, (y * 9) & 0xFF,
                                                (x * 16) & 0xFF if alpha else 255)) for x in range(w))
                    for y in range(h))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
png(sys.argv[1] + "/a.png", 40, 24, True)
png(sys.argv[1] + "/b.png", 16, 16, False)
PY
for f in argb32 argb4444 dxt1 dxt3; do
  "$textool" encode "$work/a.png" -o "$out/tex/$f.tex" --format $f --block 16x8 > /dev/null
  "$textool" encode "$work/a.png" "$work/b.png" -o "$out/tex/$f-zlib.tex" --format $f --zlib > /dev/null
done
"$textool" old-encode "$work/b.png" -o "$out/tex/old-raw.tex" > /dev/null
"$textool" old-encode "$work/a.png" -o "$out/tex/old-runs.tex" --runs > /dev/null
"$textool" old-encode "$work/b.png" -o "$out/tex/old-blocks.tex" --blocks --alpha > /dev/null

# The rest follows the layouts the parsers document.
python3 - "$out" <<'PY'
import struct, sys, zlib
out = sys.argv[1]
def write(path, data):
    with open(out + "/" + path, "wb") as f:
        f.write(data)

# Chunked entries: u32 length + one zlib stream, a 0 length ends the entry.
def chunks(data, piece=0x40000):
    res = b""
    for at in range(0, max(len(data), 1), piece):
        z = zlib.compress(data[at:at + piece])
        res += struct.pack("<I", len(z)) + z
    return res
write("qar-chunks/one.bin", chunks(b"chunked entry " * 20))
write("qar-chunks/two.bin", chunks(bytes(range(256)) * 1100))
write("qar-chunks/ended.bin", chunks(b"x") + struct.pack("<I", 0) + b"tail")

# Edit sequences: operation bytes as the target reads them.
write("qar-edit/adds.bin", bytes([0, 0, 1, 2, 0x10, 0, 7, 1, 1, 2, 0, 0x20, 0, 9, 5]))
write("qar-edit/replace-delete.bin", bytes([0, 0, 0, 0, 0x40, 0, 3, 5, 3, 0, 0, 6, 4, 0, 5, 6]))
write("qar-edit/auto-big.bin", bytes([7, 1, 1, 1, 1, 3, 0xFF, 0x40, 0xFF, 4, 6, 2, 2, 1, 5, 0, 1, 5]))

# Download answers: a mode byte (1 puts the right key in, 2 the check
# value, 4 a texture, 0x20 no record), then the message.
def answer(name, data, flags=0, check=0xFFFFFFFF):
    m = bytearray(41)
    struct.pack_into("<I", m, 20, flags)
    struct.pack_into("<I", m, 32, check)
    m[40] = len(name)
    return bytes(m) + name + data
write("download-answer/texture.bin", bytes([0x0D]) + answer(b"items\\000\\00001.tex", b"tex data"))
write("download-answer/data.bin", bytes([0x09]) + answer(b"map\\1.map", b"map data"))
write("download-answer/chunked.bin", bytes([0x0D]) + answer(b"a.tex", chunks(b"unpacked " * 50), flags=0x14))
write("download-answer/checked.bin", bytes([0x0B]) + answer(b"map\\1.map", b"data\x01\x02\x03\x04", check=0x04030201))

# Configuration files.
write("ini/config.ini", b"[Config]\r\nWidth=800\r\nHeight = 0x258\r\n; comment\r\nName=\"quoted\"\r\n\r\n[Other]\nx=1\n")
write("ini/plain.ini", b"[Fuzz]\nFuzzKey=old\n[Empty]\n")

# Paths: GBK with a 0x5C trail byte, separators, the tree's names.
write("gbk-path/gbk.bin", b"Sub Dir\\\x81\x5c\\file.txt")
write("gbk-path/chinese.bin", "中文\\a.txt".encode("gbk"))
write("gbk-path/case.bin", b"SUB DIR\\DEEPER\\..\\FILE.txt")

PY
# Audio: WAV, AIFF, Ogg and music.cfg by the audio tests' fixture makers.
"$build/bin/fuzz-audio-seeds" "$out"
echo "fuzz-seeds: $(find "$out" -type f | wc -l) seeds in $out"
