#!/usr/bin/env bash
# Whole-run times of gtbmake as installed (the Debian package's, unpacked)
# against libvips's own thumbnailer, ImageMagick, and the floor of a picture
# run (libvips started as gtbmake starts it, one decode, one small file
# written), side by side: the commands alternate over several rounds and the
# medians of all runs are compared. Also the peak memory on the photo.
# Usage: bench/gtbmake.sh [rounds]   (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}

bash scripts/install-deps build imagemagick libvips-tools hyperfine time python3

source bench/installed.sh
source bench/pictures.sh
magick=/usr/bin/convert  # by its full path: another "convert" may stand earlier in PATH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unpack_package "$work/package"
maker="$work/package/usr/bin/gtbmake"
times=$(realpath bench/cpu_times.py)
g++ -O2 bench/vips_floor.cpp -o "$work/vips_floor" -Wl,-z,relro,-z,now $(pkg-config --cflags --libs vips-cpp)
cd "$work"

# A 24-megapixel photo-like JPEG (blurred noise compresses like a photo),
# a 48 x 16 PNG, and a 100-frame animated GIF of 320 x 240.
make_photo photo.jpg
"$magick" -size 48x16 xc:white -fill black -draw "rectangle 2,2 20,10" -draw "circle 36,8 42,8" small.png
for i in $(seq 0 99); do
  "$magick" -size 320x240 xc:white -fill black \
    -draw "circle $((20 + i * 3)),120 $((50 + i * 3)),120" "frame-$(printf %03d "$i").png"
done
"$magick" -delay 5 frame-*.png anim.gif
rm -f frame-*.png

measure() {  # output-prefix runs warmups command...
  local prefix=$1 runs=$2 warmups=$3; shift 3
  for round in $(seq "$rounds"); do
    hyperfine -N -i --warmup "$warmups" --runs "$runs" --export-json "$prefix-$round.json" "$@" \
      > /dev/null 2>&1
  done
}
# ImageMagick's -monochrome takes most of a second a picture here, so the
# animation runs once a round, after one round of warming up.
measure photo 3 1 "$maker -q -o photo.gtb photo.jpg" \
  "vips thumbnail photo.jpg thumb.png 48 --height 16" \
  "$magick photo.jpg -resize 48x16 -monochrome photo.xbm"
measure small 5 1 "$maker -q -o small.gtb small.png" "$magick small.png -resize 48x16 -monochrome small.xbm"
"$maker" -q -o anim anim.gif
measure anim 1 0 "$maker -q -o anim anim.gif" \
  "$magick anim.gif -coalesce -resize 48x16 -monochrome anim-%03d.xbm"
# A 200-character message in 6x10 at the default speed: its whole scroll,
# written to disk.
message=$(python3 -c "print(('Welcome to the Glowtab LED circuit! This line is two hundred characters long, set \
in six by ten pixels at the default speed, to time a whole scroll written to disk as display files. ' * 2)[:200])")
mkdir -p scroll
measure text 5 1 "$maker -q -font 6x10 -o scroll/ -text '$message'"
frames=$(ls scroll | wc -l)
# The start: a small picture by whole-process CPU time, against the floor.
python3 "$times" $(( rounds * 10 )) "gtbmake=$maker -q -o small.gtb small.png" \
  "floor=./vips_floor small.png floor.out" > start.json
peak_kb=$(/usr/bin/time -f %M "$maker" -q -o photo.gtb photo.jpg 2>&1 >/dev/null | tail -n 1)

python3 - "$rounds" "$peak_kb" "$(stat -c %s photo.jpg)" "$frames" <<'PY'
import glob, json, statistics, sys
rounds, peak_kb, photo_bytes, frames = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])

def medians(prefix):
    times = {}
    for path in glob.glob(prefix + "-*.json"):
        for result in json.load(open(path))["results"]:
            words = result["command"].split()
            name = words[0].split("/")[-1] + ("-thumbnail" if words[1:2] == ["thumbnail"] else "")
            times.setdefault(name, []).extend(result["times"])
    return {name: statistics.median(values) * 1000 for name, values in times.items()}

photo, small, anim, text = medians("photo"), medians("small"), medians("anim"), medians("text")
print(f"Medians over {rounds} alternating rounds, in ms")
print()
print("| input | gtbmake | vips thumbnail | ImageMagick | ratio | target |")
print("|---|---|---|---|---|---|")
print(f"| 24-megapixel JPEG ({photo_bytes / 1e6:.1f} MB) | {photo['gtbmake']:.0f} | "
      f"{photo['vips-thumbnail']:.0f} | {photo['convert']:.0f} | "
      f"{photo['gtbmake'] / photo['vips-thumbnail']:.2f} of vips, {photo['gtbmake'] / photo['convert']:.2f} "
      f"of ImageMagick | <= 1.00 and <= 0.25 |")
print(f"| 48 x 16 PNG | {small['gtbmake']:.0f} | | {small['convert']:.0f} | "
      f"{small['gtbmake'] / small['convert']:.2f} of ImageMagick | <= 0.50 |")
print(f"| 100-frame GIF, 320 x 240 | {anim['gtbmake']:.0f} | | {anim['convert']:.0f} | "
      f"{anim['gtbmake'] / anim['convert']:.2f} of ImageMagick -coalesce | < 1.00 |")
print(f"| 200-character text, 6x10, scrolled ({frames} files) | {text['gtbmake']:.0f} | | | | |")
start = json.load(open("start.json"))
print()
print("| a 48 x 16 PNG, whole-process CPU ms | gtbmake | floor: libvips started, the PNG decoded, "
      "a small file written | gtbmake / floor |")
print("|---|---|---|---|")
print(f"| median of {int(rounds) * 10} alternating runs | {start['gtbmake']['cpu']:.1f} | "
      f"{start['floor']['cpu']:.1f} | {start['gtbmake']['cpu'] / start['floor']['cpu']:.2f} |")
print()
print(f"Peak memory of gtbmake on the JPEG: {peak_kb / 1024:.1f} MB (target <= 64 MB)")
PY
