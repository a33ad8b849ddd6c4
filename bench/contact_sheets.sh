#!/usr/bin/env bash
# Contact sheets of what gtbmake makes of the pictures Debian's packages
# put on this machine (icons, logos, screenshots, animations), for eyes:
# each picture beside its display at the defaults and with the options
# named, as PNG sheets in the output folder. Nothing is asserted.
# Usage: bench/contact_sheets.sh [OUTPUT_FOLDER] [COUNT] [-- GTBMAKE OPTIONS ...]
#   (default: contact-sheets, 60 pictures, and a second column with
#   -dither floyd-steinberg)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-contact-sheets}")
count=${2:-60}
shift $(( $# > 2 ? 2 : $# ))
[ "${1:-}" = "--" ] && shift
options=("$@")
[ ${#options[@]} -eq 0 ] && options=(-dither floyd-steinberg)

bash scripts/install-deps build python3-pil libvips-tools
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
cmake --build build-bench -j "$(nproc)" --target gtbmake > /dev/null
maker=$(realpath build-bench/gtbmake)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
# Pictures of every kind, largest folders of them first, a few from each.
find /usr/share -type f \( -name '*.png' -o -name '*.svg' -o -name '*.gif' -o -name '*.jpg' -o -name '*.webp' \) \
    -size +1k 2>/dev/null | sort > "$work/found" || true
awk -v count="$count" '{ folder = $0; sub("/[^/]*$", "", folder) }
    seen[folder]++ < 3 && taken < count { print; taken++ }' "$work/found" > "$work/pictures"

index=0
while read -r picture; do
  index=$((index + 1))
  mkdir -p "$work/$index"
  for variant in default options; do
    args=()
    [ "$variant" = options ] && args=("${options[@]}")
    "$maker" "$picture" -q -o "$work/$index/$variant" "${args[@]}" 2> "$work/$index/$variant.err" || true
  done
  # A flat copy of the picture for the sheet (SVGs drawn by libvips).
  vips copy "$picture[n=1]" "$work/$index/original.png" 2> /dev/null ||
    vips copy "$picture" "$work/$index/original.png" 2> /dev/null || true
done < "$work/pictures"

/usr/bin/python3 bench/contact_sheet.py "$work" "$out" "default" "${options[*]}"
echo "Sheets in $out"
