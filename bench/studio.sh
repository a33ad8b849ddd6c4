#!/usr/bin/env bash
# How fast gtbstudio's previews come back once a picture is decoded: a
# client moves the threshold over a 24-megapixel JPEG and over a 100-frame
# GIF of 320 x 240, timing each request from sending to the whole answer.
# Usage: bench/studio.sh [requests]   (default 40 a picture)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/pictures.sh
requests=${1:-40}

bash scripts/install-deps build libvips-tools python3 curl

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
cmake --build build-bench -j "$(nproc)" --target gtbstudio > /dev/null
studio=$(realpath build-bench/gtbstudio)
make_gif=$(realpath bench/make_gif.py)
work=$(mktemp -d)
trap 'kill "$server" 2> /dev/null; rm -rf "$work"' EXIT
cd "$work"

make_photo photo.jpg
python3 "$make_gif" anim.gif 320 240 100
printf '[[item]]\npicture = "photo.jpg"\n\n[[item]]\nanimation = "anim.gif"\n' > bench.toml

"$studio" -no-browser bench.toml > address.txt &
server=$!
until grep -q "http://" address.txt; do sleep 0.1; done
address=$(grep -o "http://127.0.0.1:[0-9]*" address.txt)
token=$(grep -o "#[0-9a-f]*" address.txt | tr -d '#')

# The first request decodes; each one after it tones the kept frames.
time_requests() {  # kind source
  for i in $(seq 0 "$requests"); do
    curl -s -o /dev/null -w "%{time_total}\n" -H "Authorization: Bearer $token" \
      -H "Content-Type: application/json" \
      -d "{\"item\":{\"kind\":\"$1\",\"source\":\"$2\",\"options\":{\"threshold\":\"$((20 + i % 60))\"}}}" \
      "$address/api/render"
  done
}
time_requests picture photo.jpg > photo.times
time_requests animation anim.gif > anim.times

python3 - "$requests" <<'PY'
import statistics, sys
def report(name, path, target):
    times = [float(line) * 1000 for line in open(path)]
    first, rest = times[0], sorted(times[1:])
    print(f"| {name} | {first:.0f} | {statistics.median(rest):.1f} | {rest[int(len(rest) * 0.9)]:.1f} | < {target} |")
print(f"Preview requests with the threshold changed each time ({sys.argv[1]} a picture), in ms")
print()
print("| picture | first (decodes) | median after | 90th percentile | target |")
print("|---|---|---|---|---|")
report("24-megapixel JPEG", "photo.times", 30)
report("100-frame GIF, 320 x 240", "anim.times", 150)
PY
