#!/usr/bin/env bash
# Installs into a temporary prefix and runs the installed programs; checks
# that the manual pages render without warnings.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" > /dev/null
for file in bin/xbm2gtb bin/gtbview bin/xbm-tidy bin/gtbmake bin/gtbstudio share/man/man1/xbm2gtb.1.gz \
            share/man/man1/gtbview.1.gz share/man/man1/xbm-tidy.1.gz share/man/man1/gtbmake.1.gz \
            share/man/man1/gtbstudio.1.gz share/man/man5/gtbmake-show.5.gz share/xbm2gtb/studio/index.html \
            share/xbm2gtb/studio/main.js share/doc/xbm2gtb/copyright share/doc/xbm2gtb/changelog.gz; do
  [ -e "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done

cd "$prefix"
cp "$source/examples/heart.xbm" "$source/tests/fixtures/writers/imagemagick.xbm" .
bin/xbm2gtb heart.xbm -delay 250 > converted.txt
grep -qx "Delay in ms.: 250" converted.txt
[ "$(wc -c < heart.gtb)" -eq 104 ]
bin/gtbview -ascii heart.gtb | tail -n 1 | grep -qx "Delay: 250 ms"
bin/xbm-tidy -i imagemagick.xbm 2> /dev/null
bin/xbm2gtb imagemagick.xbm -delay 250 > /dev/null
cmp heart.gtb imagemagick.gtb
bin/gtbview -pbm heart.gtb > heart.pbm
bin/gtbmake -q -delay 250 -o made.gtb heart.pbm
cmp heart.gtb made.gtb

# A show built by the installed gtbmake, and played through gtbview.
cp "$source/examples/bolt.svg" "$source/examples/spinner.gif" "$source/examples/window.toml" .
bin/gtbmake -q -show window.toml || { echo "the installed gtbmake builds no show"; exit 1; }
[ -f window/0001.gtb ] || { echo "the show's files are missing"; exit 1; }
bin/gtbview -play -ascii window.toml > played.txt || { echo "gtbview plays no show"; exit 1; }
grep -q "window/0001.gtb" played.txt || { echo "gtbview played: $(head -c 300 played.txt)"; exit 1; }

# The installed studio finds its page.
bin/gtbstudio -no-browser window.toml > studio.txt 2>&1 &
studio=$!
for _ in $(seq 600); do grep -q "http://" studio.txt && break; sleep 0.1; done
address=$(grep -o "http://127\.[0-9.]*:[0-9]*" studio.txt) || { echo "gtbstudio said: $(cat studio.txt)"; exit 1; }
page=$(curl -s "$address/") || page=""
kill -INT "$studio"
status=0
wait "$studio" || status=$?
[ "$status" -eq 0 ] || { echo "gtbstudio stopped with status $status: $(cat studio.txt)"; exit 1; }
grep -q "<title>gtbstudio</title>" <<< "$page" || { echo "the installed studio serves no page"; exit 1; }

if command -v man > /dev/null; then
  for page in share/man/man1/*.1.gz share/man/man5/*.5.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 > /dev/null)
    [ -z "$warnings" ] || { echo "$page: $warnings"; exit 1; }
  done
fi
echo "install test passed"
