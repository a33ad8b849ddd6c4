// Inside the picture loader: a frame as stored, fitted to the display as
// a grey frame. How much light each pixel gives in linear light and how
// much of it the picture covers are averaged over each display pixel's
// area, exactly for any ratio; the turn an EXIF orientation asks for comes
// last. Also the box -trim crops a picture to.
#ifndef XBM2GTB_PICTURE_FIT_H
#define XBM2GTB_PICTURE_FIT_H

#include <vips/vips8>

#include "fit/fit.h"
#include "picture_load/picture_source.h"
#include "tone/tone.h"

// A part of each frame, in the pixels the file stores.
struct Crop {
    int left = 0;
    int top = 0;
    int width = 0;  // 0: the whole frame
    int height = 0;
};

// `frame` as stored, cropped to `crop`, fitted where `placement` says and
// turned upright from `orientation`.
GreyFrame FitFrame(const vips::VImage& frame, const Crop& crop, const Placement& placement, int orientation,
                   bool sample);

// The colour of the picture's top-left corner, which -trim takes for its
// border; transparent when its alpha is under half.
struct Corner {
    std::vector<double> colour;
    bool transparent = false;
    double tone = 0;  // its light, in linear light
};

Corner CornerOf(const vips::VImage& frame);

// The box that holds every frame's content: what is not transparent when
// the corner is, otherwise what differs from the corner's colour. A
// picture that is all border keeps its whole frame (an empty crop). False
// with a sentence when a frame can't be had.
bool TrimBox(PictureSource& picture, const Corner& corner, Crop& crop, std::string& error);

#endif
