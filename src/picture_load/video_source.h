// Inside the picture loader: a video clip's frames through FFmpeg's
// libraries, decoded as a stream and handed on one at a time, in grey, as
// a picture's frames are; chosen by their times (the part of the clip
// taken, the cap on its rate), each with its delay to the next. Only the
// file's own container is read (no other file, no network), and its limits
// are checked from what the container says before anything is decoded.
#ifndef XBM2GTB_VIDEO_SOURCE_H
#define XBM2GTB_VIDEO_SOURCE_H

#include <memory>
#include <string>

#include "fit/fit.h"
#include "picture_format/picture_format.h"
#include "picture_load/picture_source.h"

// Opens the clip at `path` for the part and rate `options.clip` asks. Its
// `frames` is the count the container's duration and rate foretell; the
// frames may end sooner, with an empty image. Unless the fit wants every
// pixel as stored, frames come shrunk by whole blocks, and `width` and
// `height` are theirs. False with a sentence naming the file: no video in
// it, no decoder for it, more frames than the limit, a part past its end.
bool OpenVideo(const std::string& path, PictureFormat format, const GeometryOptions& options,
               std::unique_ptr<PictureSource>& video, std::string& error);

// Quietens FFmpeg's own messages, which this program says in its words.
void SilenceVideoLibraries();

#endif
