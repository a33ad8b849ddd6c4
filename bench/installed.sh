# Sourced by the benchmarks: builds the Debian package as users get it and
# unpacks it, so that what is timed is what is installed.
# unpack_package FOLDER   leaves the programs in FOLDER/usr/bin
unpack_package() {
  local into=$1
  cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
  rm -f build-package/xbm2gtb_*.deb
  cmake --build build-package -j "$(nproc)" --target package > /dev/null 2>&1
  dpkg-deb -x build-package/xbm2gtb_*_amd64.deb "$into"
}
