// What the tools' files are called: the files a picture or a text becomes,
// the numbered frames of an animation, the hidden record of a run's files,
// and the names inside an XBM file. (The converter's own rule, the picture's
// path cut at ".xbm", is the display file unit's; a text's name is
// text_stem.h's.)
#ifndef XBM2GTB_NAMING_H
#define XBM2GTB_NAMING_H

#include <cstddef>
#include <string>
#include <vector>

const char kDisplayFileExtension[] = ".gtb";
const char kXbmExtension[] = ".xbm";
const char kShowExtension[] = ".toml";

// Whether a path names a show file: its name ends in ".toml".
bool IsShowPath(const std::string& path);

// What the display files of a picture in another format are named after:
// its path without the last extension of its file name ("img/Cat.png" ->
// "img/Cat").
std::string PictureStem(const std::string& picturePath);

// Where "-o" sends the files of `stem` (a picture's or a text's): empty
// keeps the stem; a path ending in "/" or naming an existing folder takes
// the stem's own name in that folder; anything else is the stem itself,
// with a final `extension` taken off.
std::string OutputStem(const std::string& stem, const std::string& output,
                       const std::string& extension);

// The file of frame `number` (counted from 1) of `count`: "stem-001.gtb".
// Numbers have as many digits as `count` needs, at least three, so the
// files sort in playing order.
std::string FramePath(const std::string& stem, std::size_t number, std::size_t count,
                      const std::string& extension = kDisplayFileExtension);

// Whether `name`, a file name, is a numbered frame of `stemName`: the stem,
// "-", three or more digits, then the extension.
bool IsFramePathOf(const std::string& name, const std::string& stemName,
                   const std::string& extension = kDisplayFileExtension);

// The file names of `count` frames of `stemName`: "stem.gtb" for one,
// "stem-001.gtb" and on for several.
std::vector<std::string> FrameNames(const std::string& stemName, std::size_t count,
                                    const std::string& extension);

// Whether `name` can be one of those files, for whatever count.
bool IsFrameNameOf(const std::string& name, const std::string& stemName,
                   const std::string& extension);

// The hidden list of what the last run wrote under `stemName`:
// ".stem.gtb-files".
std::string RecordName(const std::string& stemName, const std::string& extension);

// The files of a show, alone in a folder of their own: "0001.gtb" and on,
// four digits, or as many as the count needs past 9999. Short ASCII names
// that sort in playing order and suit the 8.3 names of small FAT file
// systems.
std::vector<std::string> ShowFileNames(std::size_t count, const std::string& extension);
bool IsShowFileName(const std::string& name, const std::string& extension);

// The hidden list of what a show's last build wrote in its folder.
std::string ShowRecordName(const std::string& extension);

// The XBM name for a file: its name without a final ".gtb" or ".xbm", made
// into a C identifier that xbm2gtb's size checks read rightly.
std::string XbmNameFor(const std::string& path);

#endif
