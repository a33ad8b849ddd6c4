#!/usr/bin/env bash
# The converter as installed (the Debian package's programs, unpacked) next
# to netpbm's xbmtopbm, by whole-process CPU time and
# by wall time, in alternating runs. gtbview and xbm-tidy are timed the same
# way. A fully static build stands beside them as a reference only: Debian
# does not ship one. Prints a table of medians and ratios.
# Usage: bench/compare.sh [rounds]   (default 300; the 50 MB texts take a tenth)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-300}
large_rounds=$(( rounds / 10 > 5 ? rounds / 10 : 5 ))

bash scripts/install-deps build netpbm time python3
source bench/installed.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unpack_package "$work/package"
installed="$work/package/usr/bin"
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DXBM2GTB_STATIC=ON > /dev/null
cmake --build build-bench -j "$(nproc)" --target xbm2gtb gtbview xbm-tidy > /dev/null
static=$(realpath build-bench)
times=$(realpath bench/cpu_times.py)
cp examples/heart.xbm "$work/heart.xbm"
cd "$work"
"$installed/xbm2gtb" heart.xbm > /dev/null

# Two 50 MB texts, each written twice with the same body: 48 x 16 defines
# for xbm2gtb, which reads the whole array and then stops at its bit count,
# and the picture's own defines for xbmtopbm, which converts all of it.
# One holds all its numbers on a line; the other 12 a line, as editors
# write them, for a picture of 8192 x 8192.
python3 - <<'PY'
count = 8192 * 8192 // 8
one_line = "0xa5, " * (count - 1) + "0xa5};\n"
row = "   " + ", ".join(["0xa5"] * 12)
twelve = (row + ",\n") * (count // 12) + "   " + ", ".join(["0xa5"] * (count % 12)) + "};\n"
header = "#define big_width %d\n#define big_height %d\nstatic unsigned char big_bits[] = {\n"
for shape, body, pbm_size in (("line", one_line, (4096, 16384)), ("rows", twelve, (8192, 8192))):
    for program, (width, height) in (("gtb", (48, 16)), ("pbm", pbm_size)):
        open(f"{shape}-{program}.xbm", "w").write(header % (width, height) + body)
PY

python3 "$times" "$rounds" "installed=$installed/xbm2gtb heart.xbm" "xbmtopbm=xbmtopbm heart.xbm" \
  "static=$static/xbm2gtb heart.xbm" > typical.json
python3 "$times" "$rounds" "installed=$installed/gtbview -ascii heart.gtb" \
  "static=$static/gtbview -ascii heart.gtb" > gtbview.json
python3 "$times" "$rounds" "installed=$installed/xbm-tidy heart.xbm" \
  "static=$static/xbm-tidy heart.xbm" > tidy.json
for shape in line rows; do
  python3 "$times" "$large_rounds" "installed=$installed/xbm2gtb $shape-gtb.xbm" \
    "xbmtopbm=xbmtopbm $shape-pbm.xbm" "static=$static/xbm2gtb $shape-gtb.xbm" > "$shape.json"
done

peak_kb() {
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
}
peaks="$(peak_kb "$installed/xbm2gtb" rows-gtb.xbm) $(peak_kb xbmtopbm rows-pbm.xbm)"

python3 - "$rounds" "$large_rounds" "$(nproc)" $peaks <<'PY'
import json, os, sys
rounds, large_rounds, cores = sys.argv[1:4]
big_kb, pbm_big_kb = map(int, sys.argv[4:6])
load = lambda name: json.load(open(name + ".json"))
typical, gtbview, tidy = load("typical"), load("gtbview"), load("tidy")
size_mb = os.path.getsize("rows-gtb.xbm") / 1e6
limit_kb = 1.3 * os.path.getsize("rows-gtb.xbm") / 1024 + 8 * 1024

print(f"Medians of {rounds} alternating rounds ({large_rounds} for the 50 MB texts), {cores} cores;")
print("CPU is user + system time of the whole process, in ms.")
print()
print("| measure | installed CPU | wall | xbmtopbm CPU | installed / xbmtopbm | static CPU (reference) | target |")
print("|---|---|---|---|---|---|---|")
t = typical
print(f"| heart.xbm | {t['installed']['cpu']:.2f} | {t['installed']['wall']:.2f} | {t['xbmtopbm']['cpu']:.2f} | "
      f"{t['installed']['cpu'] / t['xbmtopbm']['cpu']:.2f} | {t['static']['cpu']:.2f} | <= 1.00, aim 0.80 |")
for shape, label in (("line", "all on one line"), ("rows", "12 a line")):
    r = load(shape)
    rate = lambda name: size_mb / r[name]["cpu"] * 1000
    print(f"| {size_mb:.0f} MB text, {label}, MB/s of CPU | {rate('installed'):.0f} | "
          f"{size_mb / r['installed']['wall'] * 1000:.0f} MB/s | {rate('xbmtopbm'):.0f} | "
          f"{rate('installed') / rate('xbmtopbm'):.2f} of its speed | {rate('static'):.0f} | >= 1.00 |")
print(f"| {size_mb:.0f} MB text, peak KB | {big_kb} | | {pbm_big_kb} | "
      f"{big_kb / limit_kb:.2f} of 1.3 x input + 8 MB | | <= 1.00 |")
print()
print("| program | installed CPU | wall | static CPU (reference) | installed / static |")
print("|---|---|---|---|---|")
for name, result in (("gtbview -ascii heart.gtb", gtbview), ("xbm-tidy heart.xbm", tidy)):
    print(f"| {name} | {result['installed']['cpu']:.2f} | {result['installed']['wall']:.2f} | "
          f"{result['static']['cpu']:.2f} | {result['installed']['cpu'] / result['static']['cpu']:.2f} |")
PY
