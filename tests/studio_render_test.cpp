// What gtbstudio shows: previews, whole shows, exports and stamps byte for
// byte what gtbmake and gtbview make, through kept decodings that are
// never stale.
#include <atomic>
#include <thread>

#include "studio_test.h"

namespace {

TEST_F(StudioTest, PreviewsAreTheBytesGtbmakeWrites) {
    Open();
    struct Case {
        json item;
        std::vector<std::string> gtbmake;
    };
    const Case cases[] = {
        {{{"kind", "picture"}, {"source", "grey.png"}, {"options", {{"threshold", "30"}, {"fit", "cover"}}}},
         {"grey.png", "-threshold", "30", "-fit", "cover", "-inverse"}},
        {{{"kind", "picture"}, {"source", "grey.png"}, {"options", {{"dither", "atkinson"}, {"gravity", "west"},
                                                                    {"inverse", "false"}, {"delay", "250"}}}},
         {"grey.png", "-dither", "atkinson", "-gravity", "west", "-delay", "250"}},
        {{{"kind", "animation"}, {"source", "spin.gif"}, {"options", {{"trim", "true"}}}},
         {"spin.gif", "-trim", "-inverse"}},
        {{{"kind", "text"}, {"source", "Hi there, studio"}, {"options", {{"font", "5x8"}, {"speed", "40"}, {"hold", "300"}}}},
         {"-text", "Hi there, studio", "-font", "5x8", "-speed", "40", "-hold", "300", "-inverse"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.item.dump());
        const auto [status, answer] = Post("/api/render", {{"item", each.item}, {"defaults", {{"inverse", "true"}}}});
        ASSERT_EQ(status, 200) << answer.dump();
        EXPECT_EQ(BytesOf(answer), GtbmakeFiles(each.gtbmake));
    }
    // Moving the threshold again and again tones the kept decoding anew.
    for (const char* threshold : {"10", "55", "90", "auto"}) {
        const auto [status, answer] =
            Post("/api/render", {{"item", {{"kind", "picture"}, {"source", "grey.png"}, {"options", {{"threshold", threshold}}}}}});
        ASSERT_EQ(status, 200);
        EXPECT_EQ(BytesOf(answer), GtbmakeFiles({"grey.png", "-threshold", threshold})) << threshold;
    }
    const json drawing = {{"kind", "drawing"}, {"drawing", json::array()}, {"options", {{"delay", "40"}}}};
    json rows = json::array();
    for (int row = 0; row < 16; ++row)
        rows.push_back(std::string(static_cast<std::size_t>(row), '#') + std::string(48 - static_cast<std::size_t>(row), '.'));
    json drawn = drawing;
    drawn["drawing"] = json::array({rows});
    const auto [status, answer] = Post("/api/render", {{"item", drawn}});
    ASSERT_EQ(status, 200) << answer.dump();
    EXPECT_EQ(answer["frames"][0]["rows"][2], "11" + std::string(46, '0'));
    EXPECT_EQ(answer["frames"][0]["delay"], 40);
    // Two frames, each with its own delay, which the delay given does not replace.
    json blank = json::array();
    for (int row = 0; row < 16; ++row)
        blank.push_back(std::string(48, '.'));
    drawn["drawing"] = json::array({rows, blank});
    drawn["delays"] = json::array({300, 700});
    const auto [twoStatus, two] = Post("/api/render", {{"item", drawn}});
    ASSERT_EQ(twoStatus, 200) << two.dump();
    ASSERT_EQ(two["frames"].size(), 2u);
    EXPECT_EQ(two["frames"][0]["delay"], 300);
    EXPECT_EQ(two["frames"][1]["delay"], 700);
}

// Kept decodings are told apart by every option that changes the fitting,
// and by the file as it is now: a picture rewritten in place is read anew,
// for a preview and for a build.
TEST_F(StudioTest, AKeptDecodingIsNeverTakenForAnother) {
    Open();
    SaveWithVips(Lopsided(60, 24), work("pixels.png"));
    WriteFile(work("w.toml"), "[[item]]\npicture = \"pixels.png\"\n");
    studio.reset();
    Open();
    const auto render = [&](const json& options) {
        const auto [status, answer] =
            Post("/api/render", {{"item", {{"kind", "picture"}, {"source", "pixels.png"}, {"options", options}}}});
        EXPECT_EQ(status, 200) << answer.dump();
        return BytesOf(answer);
    };
    EXPECT_EQ(render(json::object()), GtbmakeFiles({"pixels.png"}));
    EXPECT_EQ(render({{"sample", "true"}}), GtbmakeFiles({"pixels.png", "-sample"}));
    EXPECT_NE(GtbmakeFiles({"pixels.png"}), GtbmakeFiles({"pixels.png", "-sample"}));

    {
        const TestPicture other = TwoColour(60, 24, [](int x, int y) { return x > 40 || y > 20; });
        SaveWithVips(other, work("other.png"));
        const std::string bytes = ReadFile(work("other.png"));
        std::FILE* file = std::fopen(work("pixels.png").c_str(), "r+b");  // the same file, rewritten
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(ftruncate(fileno(file), 0), 0);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    EXPECT_EQ(render(json::object()), GtbmakeFiles({"other.png"}));
    const auto [built, answer] =
        Post("/api/build", {{"show", {{"items", {{{"kind", "picture"}, {"source", "pixels.png"}}}}}}});
    ASSERT_EQ(built, 200) << answer.dump();
    EXPECT_EQ(Hexadecimal(ReadFile(work("w/0001.gtb"))), GtbmakeFiles({"other.png"})[0]);
}

// Errors name the item where it stands, and the whole show plays every
// item that can be shown.
TEST_F(StudioTest, NamesTheItemThatCannotBeShownAndPlaysTheRest) {
    Open();
    const json broken = {{"kind", "picture"}, {"source", "gone.png"}};
    auto [status, answer] = Post("/api/render", {{"item", broken}, {"place", 4}});
    EXPECT_EQ(status, 400);
    EXPECT_EQ(answer["error"], "item 4: the picture \"gone.png\" is not one of the show's; add it with the Picture "
                               "button");
    fs::remove(work("spin.gif"));
    const json show = {{"items", {{{"kind", "pause"}, {"pause", 300}},
                                  {{"kind", "animation"}, {"source", "spin.gif"}},
                                  {{"kind", "text"}, {"source", "Hi"}, {"options", {{"font", "5x8"}}}}}}};
    std::tie(status, answer) = Post("/api/show/render", {{"show", show}});
    ASSERT_EQ(status, 200) << answer;
    EXPECT_EQ(answer["items"][1]["error"], "item 2: can't open spin.gif: No such file or directory");
    EXPECT_FALSE(answer["items"][0].contains("error"));
    EXPECT_EQ(answer["items"][2]["first"], 1);
    EXPECT_EQ(answer["frames"].size(), 2u);
    EXPECT_EQ(answer["frames"][1]["bytes"], GtbmakeFiles({"-text", "Hi", "-font", "5x8"})[0]);
    // A build stops at it.
    EXPECT_EQ(Post("/api/build", {{"show", show}}).first, 422);
}

// What gtbmake notes for a picture that lights nothing or all of itself
// reaches the page; and the page sees the picture as the fit places it.
TEST_F(StudioTest, TellsOfABlankResultAndShowsThePicturePlaced) {
    SaveWithVips(TestPicture(30, 10, kWhite), work("white.png"));
    WriteFile(work("w.toml"), "[[item]]\npicture = \"white.png\"\n");
    Open();
    const json item = {{"kind", "picture"}, {"source", "white.png"}};
    auto [status, answer] = Post("/api/render", {{"item", item}});
    ASSERT_EQ(status, 200);
    EXPECT_EQ(answer["note"], "This lights no pixel; -ink light or a -threshold may show it better.");
    std::tie(status, answer) = Post("/api/render", {{"item", item}, {"defaults", {{"inverse", "true"}}}});
    EXPECT_EQ(answer["note"], "This lights 100% of the display, the negative -inverse asked for.");

    std::tie(status, answer) = Post("/api/original", {{"item", item}});
    ASSERT_EQ(status, 200) << answer;
    const std::string png = Base64Decoded(answer["png"]);
    WriteFile(dir / "original.png", png);
    const PictureSize size = SizeWithVips(dir / "original.png");
    EXPECT_EQ(size.width, 480);
    EXPECT_EQ(size.height, 160);
}

// The selected item or the whole show as an animation, byte for byte what
// gtbview writes of gtbmake's files; and a word for the text tool, the
// ink of what gtbmake sets.
TEST_F(StudioTest, ExportsAnimationsAndStampsWordsAsTheProgramsMakeThem) {
    Open();
    const json item = {{"kind", "text"}, {"source", "Hi"}, {"options", {{"effect", "wipe"}, {"step", "8"}}}};
    auto [status, answer] = Post("/api/export", {{"format", "gif"}, {"item", item}});
    ASSERT_EQ(status, 200) << answer;
    EXPECT_EQ(answer["name"], "w-item-1.gif");
    fs::create_directory(dir / "frames");
    RunOptions options;
    options.workDir = dir.path();
    ASSERT_EQ(RunProgram({kMaker, "-text", "Hi", "-effect", "wipe", "-step", "8", "-o", "frames/", "-q"}, options)
                  .exitStatus,
              0);
    ASSERT_EQ(RunProgram({GTBVIEW_BINARY, "-gif", "item.gif", "frames"}, options).exitStatus, 0);
    EXPECT_TRUE(Base64Decoded(answer["base64"]) == ReadFile(dir / "item.gif"));
    std::tie(status, answer) = Post("/api/export", {{"format", "webp"}, {"show", {{"items", {item}}}}});
    ASSERT_EQ(status, 200) << answer;
    EXPECT_EQ(answer["name"], "w.webp");
    EXPECT_EQ(Base64Decoded(answer["base64"]).substr(0, 4), "RIFF");
    EXPECT_EQ(Post("/api/export", {{"format", "bmp"}, {"item", item}}).first, 400);

    std::tie(status, answer) = Post("/api/stamp", {{"text", "Hi"}, {"font", "5x8"}});
    ASSERT_EQ(status, 200) << answer;
    ASSERT_EQ(RunProgram({kMaker, "-text", "Hi", "-font", "5x8", "-o", "hi", "-q"}, options).exitStatus, 0);
    const std::string file = ReadFile(dir / "hi.gtb");
    int top = 16, bottom = -1, left = 48, right = -1;
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 48; ++column)
            if (LitIn(file, row, column)) {
                top = std::min(top, row), bottom = std::max(bottom, row);
                left = std::min(left, column), right = std::max(right, column);
            }
    json rows = json::array();
    for (int row = top; row <= bottom; ++row) {
        std::string line;
        for (int column = left; column <= right; ++column)
            line += LitIn(file, row, column) ? '#' : '.';
        rows.push_back(line);
    }
    EXPECT_EQ(answer["rows"], rows);
    EXPECT_EQ(Post("/api/stamp", {{"text", ""}}).first, 422);
}

// The page may send the show elsewhere, but only inside the show's folder.
// An export takes a good deal of memory while it is made, so exports are
// made one at a time: four at once take about what one takes.
TEST_F(StudioTest, MakesExportsOneAtATime) {
    Open();
    const json request = {{"format", "webp"},
                          {"item", {{"kind", "text"},
                                    {"source", std::string(60, 'W')},
                                    {"options", {{"font", "5x8"}, {"step", "1"}}}}}};
    const std::uint64_t idle = ResidentKb(studio->pid());
    ASSERT_EQ(Post("/api/export", request).first, 200);
    const std::uint64_t one = PeakResidentKb(studio->pid()) - idle;
    std::vector<std::thread> four;
    std::atomic<int> made{0};
    for (int i = 0; i < 4; ++i) {
        four.emplace_back([&] {
            StudioClient client(studio->host(), studio->token());
            made += client.Post("/api/export", request).status == 200;
        });
    }
    for (std::thread& each : four)
        each.join();
    EXPECT_EQ(made.load(), 4);
    const std::uint64_t all = PeakResidentKb(studio->pid()) - idle;
    EXPECT_LT(all, one * 3 / 2 + 20 * 1024) << "one export took " << one << " KB";
}

// The page names no file on the machine: a font is one of the list, one
// the show file names, or one uploaded for the show, and nothing tells
// whether any other file is there.
TEST_F(StudioTest, TakesFontsFromTheListTheShowOrAnUpload) {
    Open();
    const auto render = [&](const std::string& font) {
        return Post("/api/render", {{"item", {{"kind", "text"}, {"source", "Hi"}, {"options", {{"font", font}}}}}});
    };
    const std::string refusal = "\" is not one of the show's; add it with \"Add a font file\"";
    for (const std::string font : {"/etc/passwd", "/etc/shadow", "/nowhere/at/all.bdf", "../w.toml"}) {
        const auto [status, answer] = render(font);
        EXPECT_EQ(status, 400) << font;
        EXPECT_EQ(answer["error"], "item 1: the font \"" + font + refusal) << font;
    }
    const std::string pcf = "/usr/share/fonts/X11/misc/5x8.pcf.gz";
    if (!FileExists(pcf))
        GTEST_SKIP() << "needs xfonts-base";
    auto [status, answer] = Upload("My Font.pcf.gz", ReadFile(pcf), "/api/upload/font");
    ASSERT_EQ(status, 200) << answer.dump();
    EXPECT_EQ(answer, json({{"source", "w-fonts/my-font.pcf.gz"}, {"kind", "font"}}));
    EXPECT_EQ(Upload("notes.txt", "hello", "/api/upload/font").second["error"],
              "notes.txt is not a font file the studio reads (BDF, PCF, TrueType or OpenType)");
    EXPECT_EQ(Upload("Broken Font.ttf", std::string("\0\1\0\0 not really", 16), "/api/upload/font").second["error"],
              "Broken Font.ttf is not a font FreeType reads");
    std::tie(status, answer) = render("w-fonts/my-font.pcf.gz");
    ASSERT_EQ(status, 200) << answer.dump();
    EXPECT_EQ(BytesOf(answer), GtbmakeFiles({"-text", "Hi", "-font", "5x8"}));
    const json show = {{"items", {{{"kind", "text"}, {"source", "Hi"}, {"options", {{"font", "w-fonts/my-font.pcf.gz"}}}}}}};
    ASSERT_EQ(Post("/api/save", {{"show", show}}).first, 200);
    EXPECT_EQ(ReadFile(work("w-fonts/my-font.pcf.gz")), ReadFile(pcf));
    RunOptions options;
    options.workDir = dir / "work";
    ASSERT_EQ(RunProgram({kMaker, "-show", "w.toml", "-q"}, options).exitStatus, 0);
    EXPECT_EQ(Hexadecimal(ReadFile(work("w/0001.gtb"))), GtbmakeFiles({"-text", "Hi", "-font", "5x8"})[0]);
}

}  // namespace
