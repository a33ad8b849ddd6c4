// gtbmake -show: builds a show file into its folder of numbered display
// files, plays it in the terminal without writing anything, or writes it as
// an animation of the board.
#ifndef XBM2GTB_GTBMAKE_SHOW_H
#define XBM2GTB_GTBMAKE_SHOW_H

#include <cstdint>
#include <string>
#include <vector>

#include "board_animation/board_animation.h"
#include "frame_files/frame_files.h"

struct ShowRequest {
    std::string path;       // the show file
    std::string output;     // -o, in place of the show's own folder
    FrameFormat format = FrameFormat::kDisplayFile;
    bool quiet = false;
    bool play = false;      // play in the terminal instead of writing
    bool ascii = false;     // ... in # and .
    std::uint64_t loops = 1;  // times it plays
    AnimationRequest animation;  // -gif or -webp: the animation to write instead
    std::string program = "gtbmake";  // who speaks in messages
};

// Writes `frames` as the animation the request names, with its line of
// what it holds unless quiet.
bool WriteAnimation(const std::vector<Frame>& frames, const ShowRequest& request, std::string& error);

// Builds or plays the show; false with a one-line reason on failure, when
// nothing has been written.
bool RunShow(const ShowRequest& request, std::string& error);

#endif
