// The gallery: drawings and animations made for the 48 x 16 display and
// shipped with the programs, each a drawing in a TOML file of its own with
// a name and a few tags. gtbmake writes one as it writes a picture, a show
// names one as an item, the studio shows them all.
#ifndef XBM2GTB_GALLERY_H
#define XBM2GTB_GALLERY_H

#include <string>
#include <vector>

#include "frames/frames.h"

struct GalleryEntry {
    std::string name;               // "beating-heart", as its file is named
    std::vector<std::string> tags;  // "heart", "love"
    std::vector<Frame> frames;      // the drawing, each frame with its delay

    bool Animated() const { return frames.size() > 1; }
};

// Where the gallery is: share/xbm2gtb/gallery beside bin/ when installed,
// gallery/ beside the program in the build tree.
std::string GalleryFolder();

// Reads an entry: `name` (the file's own name without .toml), `tags` (a
// list of texts), `drawing` (16 rows of 48 # and ., or a list of such
// frames) and `delay` (milliseconds: one number for every frame, or one
// for each; a still's is the still delay unless given). False with a
// sentence naming the file.
bool ReadGalleryEntry(const std::string& path, GalleryEntry& entry, std::string& error);

// Every entry, by name.
bool ListGallery(std::vector<GalleryEntry>& entries, std::string& error);

// Whether `name` has the form of an entry's name (small letters, digits
// and -), so that it can name no other file.
bool IsGalleryName(const std::string& name);

// The sentence for a name no entry has.
std::string NoGalleryEntry(const std::string& name);

// The entry called `name`; false with NoGalleryEntry's sentence.
bool FindGalleryEntry(const std::string& name, GalleryEntry& entry, std::string& error);

#endif
