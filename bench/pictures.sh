# Sourced by the benchmarks: pictures made on the spot.
# make_photo FILE.jpg   a 24-megapixel photo-like JPEG: blurred noise
#                       compresses like a photo (needs libvips-tools)
make_photo() {
  vips gaussnoise noise.v 6000 4000 --mean 128 --sigma 80
  vips gaussblur noise.v blurred.v 2
  vips bandjoin "blurred.v blurred.v blurred.v" rgb.v
  vips cast rgb.v photo.v uchar
  vips copy photo.v photo-srgb.v --interpretation srgb
  vips jpegsave photo-srgb.v "$1" --Q 90
  rm -f noise.v blurred.v rgb.v photo.v photo-srgb.v
}
