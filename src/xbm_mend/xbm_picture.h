// Reads an XBM picture of any size, in every layout xbm-tidy reads (X11
// bytes, X10 16-bit numbers, the declarations common editors write), for
// a program that shows or converts pictures rather than mending files.
#ifndef XBM2GTB_XBM_PICTURE_H
#define XBM2GTB_XBM_PICTURE_H

#include <cstdint>
#include <string>
#include <vector>

struct XbmPicture {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::vector<unsigned char> pixels;  // row by row, 1 where a bit is set (the foreground)
};

// Reads `text`, the file `name`. `largest` bounds width times height. On
// failure, returns false with a one-line reason naming the file.
bool ReadXbmPicture(const std::string& text, const std::string& name, std::uint64_t largest,
                    XbmPicture& picture, std::string& error);

#endif
