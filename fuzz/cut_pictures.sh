#!/usr/bin/env bash
# Runs gtbmake again and again on pictures cut in half, over a good display
# file, and counts the runs that were wrongly accepted: a cut picture must
# fail every time, whatever the timing of libvips's threads.
# Usage: fuzz/cut_pictures.sh [path/to/gtbmake] [tries]
# Needs the vips command (Debian's libvips-tools) to make the pictures.
set -euo pipefail
gtbmake=$(realpath "${1:-build/gtbmake}")
tries=${2:-1000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A 48 x 16 RGBA PNG, as in the report that found the race, then larger
# noise in every format whose decoder runs on worker threads.
vips gaussnoise noise.v 480 160 --mean 128 --sigma 60
vips cast noise.v grey.v uchar
vips bandjoin "grey.v grey.v grey.v grey.v" rgba.v
vips resize rgba.v small.v 0.1
vips copy small.v rgba-48x16.png
for format in png jpg gif webp tif; do
  vips copy grey.v "noise-480x160.$format"
done

failed=0
for picture in rgba-48x16.png noise-480x160.*; do
  size=$(stat -c %s "$picture")
  head -c $((size / 2)) "$picture" > "cut-$picture"
  "$gtbmake" -q "$picture" -o out.gtb
  good=$(sha256sum < out.gtb)
  accepted=0
  for ((i = 0; i < tries; i++)); do
    if "$gtbmake" -q "cut-$picture" -o out.gtb 2> /dev/null; then
      accepted=$((accepted + 1))
    fi
  done
  [ "$(sha256sum < out.gtb)" = "$good" ] || { echo "$picture: the good display file was replaced"; failed=1; }
  echo "$picture cut in half: accepted $accepted of $tries"
  [ "$accepted" -eq 0 ] || failed=1
done
exit $failed
