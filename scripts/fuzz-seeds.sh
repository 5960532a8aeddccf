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
         music-stream music-cfg font-files truetype weather png; do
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
cp "$work/a.png" "$work/b.png" "$out/png/"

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
# value, 4 a texture, 8 and 16 the package number, 0x20 no record, 0x40
# another client holds the packages), then the message.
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
# Another client holds the packages: the answers are kept as loose files.
write("download-answer/held-texture.bin", bytes([0x4D]) + answer(b"items\\000\\00001.tex", b"tex data"))
write("download-answer/held-chunked.bin", bytes([0x4D]) + answer(b"a.tex", chunks(b"unpacked " * 50), flags=0x14))

# Configuration files.
write("ini/config.ini", b"[Config]\r\nWidth=800\r\nHeight = 0x258\r\n; comment\r\nName=\"quoted\"\r\n\r\n[Other]\nx=1\n")
write("ini/plain.ini", b"[Fuzz]\nFuzzKey=old\n[Empty]\n")

# Paths: GBK with a 0x5C trail byte, separators, the tree's names.
write("gbk-path/gbk.bin", b"Sub Dir\\\x81\x5c\\file.txt")
write("gbk-path/chinese.bin", "中文\\a.txt".encode("gbk"))
write("gbk-path/case.bin", b"SUB DIR\\DEEPER\\..\\FILE.txt")

PY
# Font files, faces and weather steps, in the layouts the targets read.
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
def write(path, data):
    with open(out + "/" + path, "wb") as f:
        f.write(data)
def text(b):
    return bytes([len(b)]) + b

# font-files: per glyph file a mode (1 exact, 2 short, 3 long) and a tiled
# pattern; face.fnt as it comes; ink queries; then looks and texts.
def glyphs(mode, pattern, extra=b""):
    return bytes([mode]) + extra + text(pattern)
faces = struct.pack("<H", 2) + struct.pack("<144H", *([0xF0F0] * 144)) + struct.pack("<144H", *([0x8F00 + i for i in range(144)]))
folder = (glyphs(1, b"\xf0\x0f") + glyphs(1, b"\xaa\x55\x00") + glyphs(2, b"\xff", struct.pack("<H", 900))
          + glyphs(3, b"\x81", b"\x10") + glyphs(1, b"\x3c\x00") + glyphs(1, b"\x01\x80") + bytes([1]) + struct.pack("<H", len(faces)) + faces)
queries = b"".join(struct.pack("<4i", s, g, r, c) for s, g, r, c in ((12, 33, 3, 2), (14, 100, 13, 11), (16, 24065, 15, 15), (12, 1, 0, 0)))
looks = b"".join(bytes([k]) + struct.pack("<4I", colour, bg, outline, flags) + text(t) for k, colour, bg, outline, flags, t in (
    (0, 0xFFFFFFFF, 0, 0, 0, b"Hello \xb0\xa1\xd6\xd0"),
    (1, 0xFF00FF00, 0x80000000, 0xFF000000, 0x7, b"\xf8\xa1face\xf8\xfe"),
    (2, 0xFFFF0000, 0, 0xFF0000FF, 0x2, "中文 text".encode("gbk")),
    (0, 0x80FFFFFF, 0xFF202020, 0, 0x1, b"\x81\x40\xfe\xfe~")))
write("font-files/full.bin", folder + queries + looks)
write("font-files/missing.bin", bytes([0, 0, 0, 0, 0, 0, 0]) + queries + looks)

# truetype: face index, pixel size - 1, look flags, text, the file. The files
# are written here: glyphs 'A' (a square), 'B' (a curve), 'C' (both as one
# composite) and U+4E2D, in a TrueType file, a collection and a bitmap strike.
def table_sum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF
def sfnt(tables, base=0):
    tags = sorted(tables)
    n = len(tags)
    es = n.bit_length() - 1
    head = struct.pack(">IHHHH", 0x00010000, n, 16 << es, es, n * 16 - (16 << es))
    at = base + 12 + 16 * n
    records, body = b"", b""
    for tag in tags:
        data = tables[tag]
        records += struct.pack(">4sIII", tag, table_sum(data), at + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    return head + records + body
def simple(points, ends):
    xs = [p[0] for p in points]; ys = [p[1] for p in points]
    g = struct.pack(">hhhhh", len(ends), min(xs), min(ys), max(xs), max(ys))
    g += struct.pack(">%dH" % len(ends), *ends) + struct.pack(">H", 0)
    g += bytes(1 if p[2] else 0 for p in points)
    px = py = 0
    for x, _, _ in points: g += struct.pack(">h", x - px); px = x
    for _, y, _ in points: g += struct.pack(">h", y - py); py = y
    return g
square = simple([(100, 0, 1), (100, 700, 1), (800, 700, 1), (800, 0, 1)], [3])
curve = simple([(100, 0, 1), (450, 900, 0), (900, 0, 1)], [2])
composite = struct.pack(">hhhhh", -1, 0, 0, 1000, 900) + struct.pack(">HHhh", 0x23, 1, 0, 0) + struct.pack(">HHhh", 0x03, 2, 100, 50)
glyf, loca = b"", [0]
for g in (b"", square, curve, composite):
    glyf += g + b"\0" * (len(g) % 2)
    loca.append(len(glyf) // 2)
segments = [(0x41, 0x43, 1 - 0x41), (0x4E2D, 0x4E2D, 2 - 0x4E2D), (0xFFFF, 0xFFFF, 1)]
sc = len(segments); es = sc.bit_length() - 1
cmap4 = struct.pack(">HHHHHHH", 4, 16 + 8 * sc, 0, sc * 2, 2 << es, es, sc * 2 - (2 << es))
cmap4 += struct.pack(">%dH" % sc, *[s[1] for s in segments]) + b"\0\0"
cmap4 += struct.pack(">%dH" % sc, *[s[0] for s in segments])
cmap4 += struct.pack(">%dH" % sc, *[s[2] & 0xFFFF for s in segments]) + b"\0\0" * sc
tables = {
    b"head": struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, 1024, 0, 0,
                         0, 0, 1000, 900, 0, 8, 2, 0, 0),
    b"hhea": struct.pack(">IhhhHhhhhhh4hhH", 0x00010000, 800, -224, 0, 1024, 0, 0, 1000, 1, 0, 0, 0, 0, 0, 0, 0, 4),
    b"maxp": struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, 4, 7, 2, 7, 2, 2, 0, 0, 0, 0, 0, 0, 2, 1),
    b"hmtx": struct.pack(">8h", 512, 0, 1000, 100, 1000, 100, 1024, 0),
    b"loca": struct.pack(">%dH" % len(loca), *loca),
    b"glyf": glyf,
    b"cmap": struct.pack(">HHHHIHHI", 0, 2, 0, 3, 20, 3, 1, 20) + cmap4,
}
ttf = sfnt(tables)
ttc = struct.pack(">4sIIII", b"ttcf", 0x00010000, 2, 20, 20) + sfnt(tables, base=20)
strike = ("STARTFONT 2.1\nFONT -seed-strike-medium-r-normal--16-160-75-75-c-80-iso10646-1\nSIZE 16 75 75\n"
          "FONTBOUNDINGBOX 8 16 0 -2\nSTARTPROPERTIES 2\nFONT_ASCENT 14\nFONT_DESCENT 2\nENDPROPERTIES\nCHARS 1\n"
          "STARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 16 0 -2\nBITMAP\n" + "A5\n" * 16 +
          "ENDCHAR\nENDFONT\n").encode()
sample = text(b"ABC\xd6\xd0 A")
write("truetype/ttf.bin", bytes([0, 23, 0x07]) + sample + ttf)
write("truetype/ttc.bin", bytes([1, 11, 0x82]) + sample + ttc)
write("truetype/strike.bin", bytes([0, 15, 0x01]) + sample + strike)

# weather: a step byte, then its values as 32-bit little-endian numbers.
def step(op, *values):
    return bytes([op]) + b"".join(struct.pack("<I", v & 0xFFFFFFFF) for v in values)
view = step(0, 160, 120) + step(2, 200) + step(7, 150)
def reel(kind, *more):
    return view + step(1, kind) + b"".join(more) + (step(13, 40) + step(14, 1, 2, 3, 4) + step(15, 0, 0, 0, 0)) * 6
write("weather/rain.bin", reel(1, step(5, 3, -2)))
write("weather/kind4.bin", reel(4, step(8, 2, 5)))
write("weather/leaves.bin", reel(5, step(4, 80), step(3, 30)))
write("weather/top-edge.bin", reel(10))
write("weather/clouds.bin", reel(3, step(9, 40), step(10, 30), step(11, 0x80FFFFFF)) + step(16, 1, 1, 20, 20, 0xFFFFFFFF))
write("weather/tides.bin", b"".join(step(17, 0, 64 + 8 * d, 40 + 10 * d, 60, d, d, -d) for d in range(8))
      + (step(13, 16) + step(18, 0, 0, 0, 0, 160, 120) + step(19)) * 8 + step(12, 5000, -5000))
PY
# Audio: WAV, AIFF, Ogg and music.cfg by the audio tests' fixture makers.
"$build/bin/fuzz-audio-seeds" "$out"
echo "fuzz-seeds: $(find "$out" -type f | wc -l) seeds in $out"
