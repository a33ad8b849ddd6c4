#!/usr/bin/env bash
# How long gtbmake takes to build a show of ten items, one of them a
# 200-frame GIF of 320 x 240, written to disk: the median of several runs.
# Usage: bench/show.sh [runs]   (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}

bash scripts/install-deps build hyperfine python3

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
cmake --build build-bench -j "$(nproc)" --target gtbmake > /dev/null
maker=$(realpath build-bench/gtbmake)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/*.svg examples/*.xbm examples/*.gif "$work"
cd "$work"

# A ball rolling across 320 x 240 in 200 frames, written with uncompressed
# LZW codes (a clear code every 250 pixels keeps them 9 bits wide).
python3 - <<'PY'
import struct
W, H, N = 320, 240, 200
def lzw(pixels):
    out, pending, bits, since = bytearray(), 0, 0, 0
    def put(code):
        nonlocal pending, bits
        pending |= code << bits
        bits += 9
        while bits >= 8:
            out.append(pending & 0xff); pending >>= 8; bits -= 8
    put(256)
    for p in pixels:
        if since == 250:
            put(256); since = 0
        since += 1
        put(p)
    put(257)
    if bits:
        out.append(pending & 0xff)
    return bytes(out)
def blocks(data):
    out = bytearray()
    for at in range(0, len(data), 255):
        piece = data[at:at + 255]
        out += bytes([len(piece)]) + piece
    return bytes(out) + b"\0"
gif = bytearray(b"GIF89a" + struct.pack("<HH", W, H) + bytes([0xf7, 0, 0]))
for i in range(256):
    gif += bytes([0, 0, 0]) if i == 1 else bytes([255, 255, 255])
gif += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
for f in range(N):
    cx, cy, r = 20 + f * 1.4, 120 + 60 * ((f % 50) / 25 - 1), 30
    pixels = [1 if (x - cx) ** 2 + (y - cy) ** 2 <= r * r else 0 for y in range(H) for x in range(W)]
    gif += b"\x21\xf9\x04\x04" + struct.pack("<H", 4) + b"\0\0,"
    gif += struct.pack("<HHHH", 0, 0, W, H) + b"\0\x08" + blocks(lzw(pixels))
open("ball.gif", "wb").write(gif + b";")

rows = "\n".join("".join("#" if (x // 4 + y // 4) % 2 else "." for x in range(48)) for y in range(16))
open("show.toml", "w").write(f'''
[defaults]
trim = true

[[item]]
picture = "bolt.svg"
delay = 3000

[[item]]
text = "Open 9 to 5, Monday to Friday"
font = "6x10"
speed = 30

[[item]]
animation = "ball.gif"

[[item]]
pause = 500

[[item]]
drawing = """
{rows}
"""

[[item]]
picture = "heart.xbm"
repeat = 3

[[item]]
text = "Sale"

[[item]]
animation = "spinner.gif"
repeat = 5

[[item]]
picture = "glow.xbm"
inverse = true

[[item]]
text = "See you tomorrow!"
font = "5x8"
''')
PY

"$maker" -show show.toml
hyperfine -N --warmup 2 --runs "$runs" --export-json show.json "$maker -q -show show.toml" > /dev/null
python3 - "$runs" <<'PY'
import json, statistics, sys
times = json.load(open("show.json"))["results"][0]["times"]
print(f"gtbmake -show, ten items with a 200-frame 320 x 240 GIF: median {statistics.median(times) * 1000:.0f} ms "
      f"over {sys.argv[1]} runs (target < 2000 ms)")
PY
