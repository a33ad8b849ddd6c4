#!/usr/bin/env bash
# The peak memory and the temporary space gtbmake takes on pictures at its
# limits: the largest frame (100 million pixels; 49 million for an SVG,
# drawn at its own size with -fit none) in the formats that must be
# decoded whole or that store the most a pixel, and animations of 400
# million pixels in all. What the manual page's LIMITS section states.
# Usage: bench/memory.sh [path/to/gtbmake]
# Needs the vips command and GNU time; the pictures take a few gigabytes
# of disk in a temporary folder while it runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps build libvips-tools time g++
maker=$(realpath "${1:-build/gtbmake}")
repo=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"

vips gaussnoise noise.v 10000 10000 --mean 128 --sigma 60
vips cast noise.v grey.v uchar
vips bandjoin "grey.v grey.v grey.v" rgb.v
vips bandjoin "rgb.v grey.v" rgba.v
vips cast rgba.v rgba16.v ushort
vips copy rgba16.v rgba16-srgb.v --interpretation rgb16

vips pngsave rgba16-srgb.v interlaced-16bit-rgba.png --interlace --compression 1
vips jpegsave rgb.v progressive.jpg --interlace --Q 80
vips tiffsave rgba16-srgb.v strips-16bit-rgba.tif
vips webpsave rgb.v lossy.webp --Q 50
vips ppmsave rgb.v binary.ppm
vips magicksave rgba.v bgra.bmp
cat > big.svg <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="7000" height="7000">
  <rect width="7000" height="7000" fill="white"/>
  <circle cx="3500" cy="3500" r="3000" fill="black"/>
</svg>
SVG

# Animations: 100 frames of 2000 x 2000, as GIF and as WebP.
g++ -O2 -o make_frames "$repo/bench/make_frames.cpp" $(pkg-config --cflags --libs vips-cpp)
./make_frames 2000 2000 100 many.gif
./make_frames 2000 2000 100 many.webp
rm -f ./*.v

mkdir out
printf '%-28s %10s %8s %14s\n' picture "peak MB" seconds "temporary MB"
for picture in interlaced-16bit-rgba.png progressive.jpg strips-16bit-rgba.tif lossy.webp binary.ppm \
               bgra.bmp big.svg many.gif many.webp; do
  options=()
  [ "$picture" = big.svg ] && options=(-fit none)
  ( while sleep 0.2; do du -sm "$TMPDIR" | cut -f1; done ) > tmp-sizes &
  sampler=$!
  /usr/bin/time -f "%M %e" -o usage "$maker" -q "${options[@]}" "$picture" -o out/ || true
  kill "$sampler"
  read -r kilobytes seconds < <(tail -n 1 usage)
  temporary=$(sort -n tmp-sizes | tail -1)
  printf '%-28s %10d %8s %14s\n' "$picture" $((kilobytes / 1024)) "$seconds" "${temporary:-0}"
  rm -rf out
  mkdir out
done
