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
make_gif=$(realpath bench/make_gif.py)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/*.svg examples/*.xbm examples/*.gif "$work"
cd "$work"

python3 "$make_gif" ball.gif 320 240 200

python3 - <<'PY'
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
