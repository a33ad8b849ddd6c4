#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian, unpacks it with
# dpkg-deb -x into a temporary folder and runs every program from there.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1
source=$2
version=$3
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "package test: $*"; exit 1; }

rm -f "$build"/xbm2gtb_*.deb
cmake --build "$build" --target package > "$root/cpack.log" 2>&1 || { cat "$root/cpack.log"; fail "no package"; }
deb="$build/xbm2gtb_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $deb"

# The library dependencies come from dpkg-shlibdeps; the fonts are recommended.
fields=$(dpkg-deb -f "$deb" Package Version Architecture Depends Recommends)
for expected in "Package: xbm2gtb" "Version: $version" "Architecture: amd64" "libvips42" \
                "libfreetype6" "Recommends: xfonts-base, xfonts-terminus, fonts-spleen, xfonts-unifont, fonts-unifont"; do
  grep -qF "$expected" <<< "$fields" || fail "control fields lack \"$expected\": $fields"
done

files=$(dpkg-deb -c "$deb" | awk '{print $6}' | sort)
for expected in ./usr/bin/xbm2gtb ./usr/bin/gtbview ./usr/bin/xbm-tidy ./usr/bin/gtbmake ./usr/bin/gtbstudio \
                ./usr/share/man/man1/xbm2gtb.1.gz ./usr/share/man/man1/gtbview.1.gz \
                ./usr/share/man/man1/xbm-tidy.1.gz ./usr/share/man/man1/gtbmake.1.gz \
                ./usr/share/man/man1/gtbstudio.1.gz ./usr/share/man/man5/gtbmake-show.5.gz \
                ./usr/share/xbm2gtb/studio/index.html ./usr/share/xbm2gtb/studio/main.js \
                ./usr/share/doc/xbm2gtb/copyright ./usr/share/doc/xbm2gtb/changelog.gz; do
  grep -qx -- "$expected" <<< "$files" || fail "the package lacks $expected"
done

if command -v lintian > /dev/null; then
  lintian --fail-on error "$deb" ||
    fail "lintian reports errors"
fi

dpkg-deb -x "$deb" "$root"
bin="$root/usr/bin"
cd "$root"
cp "$source/examples/heart.xbm" "$source/examples/bolt.svg" "$source/tests/fixtures/writers/imagemagick.xbm" .
"$bin/xbm2gtb" heart.xbm -delay 250 | grep -qx "Delay in ms.: 250" || fail "xbm2gtb"
"$bin/gtbview" -ascii heart.gtb | tail -n 1 | grep -qx "Delay: 250 ms" || fail "gtbview"
"$bin/xbm-tidy" -i imagemagick.xbm 2> /dev/null || fail "xbm-tidy"
"$bin/xbm2gtb" imagemagick.xbm -delay 250 > /dev/null && cmp heart.gtb imagemagick.gtb || fail "tidied file"
"$bin/gtbmake" -q bolt.svg && [ "$(wc -c < bolt.gtb)" -eq 104 ] || fail "gtbmake on a picture"
"$bin/gtbmake" -q -text "Hi" && [ "$(wc -c < hi.gtb)" -eq 104 ] || fail "gtbmake on a text"
cp "$source/examples/spinner.gif" "$source/examples/window.toml" .
"$bin/gtbmake" -q -show window.toml && [ -f window/0001.gtb ] || fail "gtbmake -show"
for program in gtbview xbm-tidy gtbmake gtbstudio; do
  "$bin/$program" -h | grep -qx "$program $version" || fail "$program -h does not show $version"
done
zcat usr/share/man/man1/xbm2gtb.1.gz | head -n 1 | grep -qF "xbm2gtb $version" || fail "man page version"
echo "package test passed: $(basename "$deb")"
