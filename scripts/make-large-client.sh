#!/usr/bin/env bash
# Makes a client folder of COUNT generated images for measuring clientcheck:
# the images (64 x 64, in the four pixel formats, zlib-compressed or not)
# lie in Data/Texture1.qar under ten image libraries, with the package's key
# catalogue beside it.
#   scripts/make-large-client.sh BINDIR DIR [COUNT]     (COUNT default 100000)
# BINDIR holds the built textool and qar. DIR must not exist yet.
set -euo pipefail
bin=$1 dir=$2 count=${3:-100000}
[ ! -e "$dir" ] || { echo "make-large-client: $dir exists" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Sixteen different pictures as PNG (python3's zlib writes them).
python3 - "$work" <<'PY'
import struct, sys, zlib
def png(path, seed):
    rows = b''.join(b'\0' + bytes((x * 4 + seed * 13) & 255 if c == 0 else (y * 4) & 255 if c == 1 else
                                  (seed * 16) & 255 if c == 2 else 255 for x in range(64) for c in range(4))
                    for y in range(64))
    chunk = lambda kind, data: struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    with open(path, 'wb') as out:
        out.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 64, 64, 8, 6, 0, 0, 0)) +
                  chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))
for i in range(16):
    png(f'{sys.argv[1]}/p{i}.png', i)
PY
formats=(argb32 argb4444 dxt3 dxt1)
for i in $(seq 0 15); do
  zlib=(); [ $((i % 2)) -eq 0 ] && zlib=(--zlib)
  "$bin/textool" encode "$work/p$i.png" -o "$work/t$i.tex" --format "${formats[$((i / 4))]}" "${zlib[@]}"
done

# Ten libraries of the table (monster1..monster9, monsterex1), count / 10
# images each, as hard links of the sixteen files.
python3 - "$work" "$count" <<'PY'
import os, sys
work, count = sys.argv[1], int(sys.argv[2])
libraries = ['monster%d' % n for n in range(1, 10)] + ['monsterex1']
per = (count + 9) // 10
for made in range(count):
    library, index = libraries[made // per], made % per
    folder = '%s/src/%s/%03d' % (work, library, index // 100)
    os.makedirs(folder, exist_ok=True)
    os.link('%s/t%d.tex' % (work, made % 16), '%s/%05d.tex' % (folder, index))
PY
mkdir -p "$dir/Data"
"$bin/qar" add "$dir/Data/Texture1.qar" "$work/src/"* >/dev/null
"$bin/qar" catalogue "$dir/Data/Texture1.qar" / "$dir/Data/Texture1.qar.hash"
echo "make-large-client: $count images in $dir/Data/Texture1.qar"
