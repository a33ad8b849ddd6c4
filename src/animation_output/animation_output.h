// What -gif OUT or -webp OUT, with -scale and -loop, ask of gtbview and
// gtbmake: read once, for both, and checked before anything is rendered,
// so that a forgotten name never writes an animation over a display
// file, a picture or the show itself.
#ifndef XBM2GTB_ANIMATION_OUTPUT_H
#define XBM2GTB_ANIMATION_OUTPUT_H

#include <cstdint>
#include <string>
#include <vector>

#include <boost/program_options.hpp>

#include "output_folder/output_folder.h"

enum class AnimationFormat { kGif, kWebp };

struct AnimationOptions {
    AnimationFormat format = AnimationFormat::kGif;
    int scale = 8;            // picture pixels a LED, 2 to 32
    std::uint64_t loops = 0;  // times it plays; 0 for ever, as the circuit does
};

const int kSmallestScale = 2;
const int kLargestScale = 32;

// The size of one picture of the board at `scale`, its thin dark frame
// (FrameWidth pixels) included.
int FrameWidth(int scale);
int BoardWidth(int scale);
int BoardHeight(int scale);
// The picture's column (or row) of LED `index`'s centre.
int LedCentre(int index, int scale);

struct AnimationRequest {
    bool wanted = false;   // -gif or -webp given
    std::string path;      // the animation's file
    AnimationOptions options;
};

// Reads -gif, -webp, -scale and -loop from `given`. False with a one-line
// reason for a value out of range, both formats, or -scale alone.
bool ReadAnimationRequest(const boost::program_options::variables_map& given, AnimationRequest& request,
                          std::string& error);

// The format a name's extension asks for (".gif", ".webp", in any letter
// case); false for another.
bool AnimationFormatOf(const std::string& path, AnimationFormat& format);

// Whether the animation may go to its path: what stands there already is
// none of `inputs` and an animation of the board (a file of the format
// whose pictures have a board's size), as these programs write, and the
// name ends in the format's extension. False with "-gif takes the
// animation's name, as out.gif; 0001.gtb is a display file".
bool CheckAnimationPath(const AnimationRequest& request, const std::vector<RunInput>& inputs, std::string& error);

#endif
