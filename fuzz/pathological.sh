#!/usr/bin/env bash
# Measures xbm2gtb's time and peak memory on large generated inputs, at
# three sizes each, to show that both grow linearly with the input.
# Usage: fuzz/pathological.sh [path/to/xbm2gtb]
set -euo pipefail
binary=$(realpath "${1:-build/xbm2gtb}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

generate() {  # kind, megabytes
  python3 - "$1" "$2" <<'PY'
import sys
kind, mb = sys.argv[1], int(sys.argv[2])
n = mb * 1000 * 1000
head = "#define img_width 48\n#define img_height 16\nstatic unsigned char img_bits[] = {\n"
body = {
    "whitespace": lambda: " \t\r\n" * (n // 4),
    "unclosed-comment": lambda: "/*" + "*" * n,
    "numbers": lambda: head + "0xa5, " * (n // 6) + "7};\n",
    "one-line": lambda: "q" * n + "\n",
    "long-define": lambda: "#define " + "n" * n + " 1\n",
}[kind]()
open("input.xbm", "w").write(body)
PY
}

printf '%-18s %6s %9s %12s %9s\n' input MB seconds "peak KB" "MB/s"
for kind in whitespace unclosed-comment numbers one-line long-define; do
  for mb in 12 25 50; do
    generate "$kind" "$mb"
    /usr/bin/time -f '%e %M' -o time.txt "$binary" input.xbm > /dev/null 2>&1 || true
    read -r seconds peak < <(tail -n 1 time.txt)
    rate=$(python3 -c "print(round($mb / max($seconds, 0.005)))")
    printf '%-18s %6s %9s %12s %9s\n' "$kind" "$mb" "$seconds" "$peak" "$rate"
  done
done
