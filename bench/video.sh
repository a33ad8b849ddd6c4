#!/usr/bin/env bash
# gtbmake on a 20 s 1080p H.264 clip at 30 frames a second, against the
# floor of decoding it: FFmpeg's own command scaling it to 48 x 16 grey,
# run in turn with gtbmake over several rounds, medians compared. Also
# gtbmake's peak memory, and on the same clip cut to 10,000 frames' worth.
# Usage: bench/video.sh [rounds]   (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}

bash scripts/install-deps build ffmpeg hyperfine time
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
cmake --build build-bench -j "$(nproc)" --target gtbmake > /dev/null
maker=$(realpath build-bench/gtbmake)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

ffmpeg -v error -f lavfi -i "testsrc2=s=1920x1080:r=30:d=20" -c:v libx264 -preset veryfast -pix_fmt yuv420p clip.mp4
mkdir out

for round in $(seq "$rounds"); do
  hyperfine -N --runs 1 --export-json "floor-$round.json" \
    "ffmpeg -v error -threads 0 -i clip.mp4 -vf scale=48:16 -f rawvideo -pix_fmt gray -y /dev/null" > /dev/null
  hyperfine -N --runs 1 --prepare "rm -rf out/*" --export-json "gtbmake-$round.json" \
    "$maker clip.mp4 -q -o out/clip" > /dev/null
done

median() {  # prefix
  python3 - "$@" <<'EOF'
import json, glob, statistics, sys
times = [run for name in glob.glob(sys.argv[1] + "-*.json") for run in json.load(open(name))["results"][0]["times"]]
print(f"{statistics.median(times):.2f}")
EOF
}
floor=$(median floor)
ours=$(median gtbmake)
echo "ffmpeg, decoding and scaling to 48 x 16 grey: $floor s (median of $rounds)"
echo "gtbmake, to display files:                    $ours s ($(python3 -c "print(f'{$ours / $floor:.2f}')") x)"
/usr/bin/time -f "gtbmake peak memory: %M KB" "$maker" clip.mp4 -q -o out/clip 2>&1 | tail -1
rm -rf out/*
/usr/bin/time -f "gtbmake -fps 100 (every frame kept, 600 files): %e s, %M KB" "$maker" clip.mp4 -q -fps 100 \
  -o out/every 2>&1 | tail -1
echo "files: $(ls out | wc -l)"
