#!/usr/bin/env bash
# How fast gtbstudio's page answers, in headless Chromium: the threshold
# moved over a 24-megapixel JPEG, to the new board drawn; a 100-frame GIF
# of 320 x 240 added, to its first preview; a 500-item show listed and one
# more item added; a 300-item show's whole preview (bench/studio_page.py).
# Usage: bench/studio.sh [moves]   (default 40)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/pictures.sh
requests=${1:-40}

bash scripts/install-deps build libvips-tools python3 chromium chromium-driver python3-selenium

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
cmake --build build-bench -j "$(nproc)" --target gtbstudio > /dev/null
studio=$(realpath build-bench/gtbstudio)
make_gif=$(realpath bench/make_gif.py)
bench=$(realpath bench)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

make_photo photo.jpg
vips resize photo.jpg photo-small.png 0.02
python3 "$make_gif" anim.gif 320 240 100

/usr/bin/python3 "$bench/studio_page.py" "$studio" "$work" "$requests"
