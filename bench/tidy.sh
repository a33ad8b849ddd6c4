#!/usr/bin/env bash
# Time and peak memory of xbm-tidy on large inputs of several shapes, to
# show that both grow in step with the input.
# Usage: bench/tidy.sh [MEGABYTES ...]   (default 16 128)
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(16 128)

bash scripts/install-deps build time python3
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DXBM2GTB_STATIC=ON > /dev/null
cmake --build build-bench -j "$(nproc)" --target xbm-tidy > /dev/null
tidy=$(realpath build-bench/xbm-tidy)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Each shape, at about the given size:
#   one-line   an ImageMagick-style array with every number on one line
#   empty      nothing but empty lines
#   array      an ImageMagick-style array, twelve numbers a line
#   mendable   an ImageMagick picture after that many empty lines, mended in place
make_input() {  # shape megabytes file
  python3 - "$@" <<'PY'
import sys
shape, megabytes, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
size = megabytes * 1000 * 1000
head = "#define a_width 48\n#define a_height 16\nstatic char a_bits[] = {\n"
with open(path, "w") as out:
    if shape == "one-line":
        out.write(head + "0x5a, " * (size // 6) + "0x5a };\n")
    elif shape == "empty":
        out.write("\n" * size)
    elif shape == "array":
        out.write(head + ("  " + "0x5a, " * 12 + "\n") * (size // 75) + "  0x5a };\n")
    else:
        out.write("\n" * size + head + ("  " + "0x5a, " * 12 + "\n") * 8 + "};\n")
PY
}

printf '| shape | input MB | seconds | peak MB | peak / input | outcome |\n|---|---|---|---|---|---|\n'
for megabytes in "${sizes[@]}"; do
  for shape in one-line empty array mendable; do
    make_input "$shape" "$megabytes" in.xbm
    input_mb=$(python3 -c "import os; print(f'{os.path.getsize(\"in.xbm\")/1e6:.1f}')")
    set +e
    /usr/bin/time -f '%e %M' -o time.txt "$tidy" -i in.xbm 2> err.txt
    status=$?
    set -e
    read -r seconds peak_kb < <(tail -n 1 time.txt)
    outcome=$( [ $status -eq 0 ] && echo "mended" || sed -E 's/^xbm-tidy: in.xbm: //' err.txt | head -n 1)
    python3 -c "
import sys
seconds, peak_kb, input_mb = float('$seconds'), int('$peak_kb'), float('$input_mb')
print(f'| $shape | {input_mb:.1f} | {seconds:.2f} | {peak_kb/1000:.1f} | {peak_kb/1000/input_mb:.2f} | $outcome |')"
  done
done
