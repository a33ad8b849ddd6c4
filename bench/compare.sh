#!/usr/bin/env bash
# Whole-run comparison of xbm2gtb with netpbm's xbmtopbm and with the
# process floor, measured side by side in one run. Prints a table of ratios.
# Usage: bench/compare.sh [rounds]   (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-10}

bash scripts/install-deps build netpbm hyperfine time python3

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DXBM2GTB_STATIC=ON > /dev/null
cmake --build build-bench -j "$(nproc)" --target xbm2gtb > /dev/null
converter=$(realpath build-bench/xbm2gtb)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -O2 bench/read_floor.cpp -o "$work/read_floor"
cp examples/heart.xbm "$work/heart.xbm"
cd "$work"

# Two texts of the same size and body: 48 x 16 defines for xbm2gtb, which
# then reads the whole array and stops at its bit count, and 4096 x 16384
# defines for xbmtopbm, which converts the whole picture.
python3 - <<'PY'
body = "0xa5, " * (16384 * 512 - 1) + "0xa5};\n"
for name, width, height in (("big-gtb", 48, 16), ("big-pbm", 4096, 16384)):
    header = "#define big_width %d\n#define big_height %d\nstatic unsigned char big_bits[] = {\n"
    open(name + ".xbm", "w").write(header % (width, height) + body)
PY

# hyperfine runs each command in a block, so the rounds alternate them to
# spread any drift of the machine evenly; the medians come from all rounds.
measure() {  # output-prefix runs command...
  local prefix=$1 runs=$2; shift 2
  for round in $(seq "$rounds"); do
    hyperfine -N -i --warmup 3 --runs "$runs" --export-json "$prefix-$round.json" "$@" > /dev/null 2>&1
  done
}
measure typical 50 "$converter heart.xbm" "xbmtopbm heart.xbm" "./read_floor heart.xbm"
measure large 3 "$converter big-gtb.xbm" "xbmtopbm big-pbm.xbm"

peak_kb() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}'
}
peaks="$(peak_kb "$converter" big-gtb.xbm) $(peak_kb xbmtopbm big-pbm.xbm) $(peak_kb "$converter" heart.xbm) $(peak_kb xbmtopbm heart.xbm)"

python3 - "$rounds" $peaks <<'PY'
import glob, json, os, statistics, sys
rounds = sys.argv[1]
big_kb, pbm_big_kb, small_kb, pbm_small_kb = map(int, sys.argv[2:6])

def medians(prefix):
    times = {}
    for path in glob.glob(prefix + "-*.json"):
        for result in json.load(open(path))["results"]:
            name = result["command"].split()[0].split("/")[-1]
            times.setdefault(name, []).extend(result["times"])
    return {name: statistics.median(values) for name, values in times.items()}

typical = medians("typical")
large = medians("large")
size_mb = os.path.getsize("big-gtb.xbm") / 1e6
gtb_rate = size_mb / large["xbm2gtb"]
pbm_rate = size_mb / large["xbmtopbm"]
limit_kb = 1.3 * os.path.getsize("big-gtb.xbm") / 1024 + 8 * 1024

print(f"Medians over {rounds} alternating rounds")
print()
print("| measure | xbm2gtb | xbmtopbm | floor | ratio | target |")
print("|---|---|---|---|---|---|")
print(f"| typical picture, ms | {typical['xbm2gtb']*1e3:.3f} | {typical['xbmtopbm']*1e3:.3f} | "
      f"{typical['read_floor']*1e3:.3f} | {typical['xbm2gtb']/typical['xbmtopbm']:.2f} of xbmtopbm, "
      f"{typical['xbm2gtb']/typical['read_floor']:.2f} of floor | <= 1.00 of xbmtopbm |")
print(f"| {size_mb:.0f} MB text, MB/s | {gtb_rate:.0f} | {pbm_rate:.0f} | | "
      f"{gtb_rate/pbm_rate:.2f} of xbmtopbm | >= 0.50 |")
print(f"| {size_mb:.0f} MB text, peak KB | {big_kb} | {pbm_big_kb} | | "
      f"{big_kb/limit_kb:.2f} of 1.3 x input + 8 MB | <= 1.00 |")
print(f"| typical picture, peak KB | {small_kb} | {pbm_small_kb} | | | |")
PY
