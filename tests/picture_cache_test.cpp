// The studio's kept decodings: the same picture fitted the same way is
// decoded once; a change to the file or to any option of the fitting is
// another picture, never an earlier one served stale.
#include "studio/picture_cache.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "picture_files.h"
#include "run_program.h"

namespace {

class PictureCacheTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(StartRendering("picture_cache_test")); }

    std::shared_ptr<const LoadedPicture> Decode(const GeometryOptions& geometry) {
        std::shared_ptr<const LoadedPicture> picture;
        std::string error;
        NoProgress quiet;
        EXPECT_TRUE(cache.Decode(path, geometry, picture, error, quiet)) << error;
        return picture;
    }

    ScratchDir dir;
    std::string path = dir / "logo.png";
    PictureCache cache;
};

TEST_F(PictureCacheTest, DecodesOnceForEachFittingAndEachStateOfTheFile) {
    SaveWithVips(TwoColour(60, 30, [](int x, int y) { return x < 20 && y > 3; }), path);
    const GeometryOptions plain;
    const std::shared_ptr<const LoadedPicture> first = Decode(plain);
    EXPECT_EQ(Decode(plain), first) << "kept";

    std::vector<GeometryOptions> others(7);
    others[0].fit = FitMode::kCover;
    others[1].fitGiven = true;
    others[2].gravity = Gravity::kNorthWest;
    others[3].trim = true;
    others[4].sample = true;
    others[5].keepMargin = true;
    others[6].inset = true;
    for (std::size_t k = 0; k < others.size(); ++k)
        EXPECT_NE(Decode(others[k]), first) << "option " << k;

    // Written again in place, the same size, within the same second.
    SaveWithVips(TwoColour(60, 30, [](int x, int y) { return x >= 40 && y > 3; }), path);
    const std::shared_ptr<const LoadedPicture> rewritten = Decode(plain);
    EXPECT_NE(rewritten, first);
    EXPECT_NE(rewritten->frames[0].light, first->frames[0].light);
}

}  // namespace
