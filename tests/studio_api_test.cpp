// gtbstudio's server as a built program: who it answers, how it refuses,
// and previews, saves and builds byte for byte equal to gtbmake's.
#include <csignal>
#include <filesystem>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "picture_files.h"
#include "program_test.h"
#include "studio_process.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kStudio = GTBSTUDIO_BINARY;
const std::string kMaker = GTBMAKE_BINARY;

std::string Hexadecimal(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

// A picture that is the same under no flip or turn.
TestPicture Lopsided(int width, int height) {
    return TwoColour(width, height, [=](int x, int y) {
        return (x < width / 3 && y < height / 2) || (x > width / 2 && y > (3 * height) / 4) || x == width - 2;
    });
}

class StudioTest : public ProgramTest {
protected:
    void SetUp() override {
        fs::create_directory(dir / "tmp");
        fs::create_directory(dir / "work");
        SaveWithVips(Lopsided(120, 50), work("grey.png"));
        std::vector<GifFrame> frames(3);
        for (int i = 0; i < 3; ++i) {
            frames[static_cast<std::size_t>(i)].picture =
                TwoColour(48, 16, [i](int x, int y) { return x >= 10 * i && x < 10 * i + 7 && y < 5 + 3 * i; });
            frames[static_cast<std::size_t>(i)].delay = 7 * (i + 2);
        }
        WriteFile(work("spin.gif"), Gif(48, 16, frames));
        WriteFile(work("w.toml"), "[defaults]\ninverse = true\n\n[[item]]\npicture = \"grey.png\"\n\n"
                                  "[[item]]\nanimation = \"spin.gif\"\nrepeat = 2\n");
    }

    std::string work(const std::string& name) const { return dir / ("work/" + name); }

    void Open(const std::vector<std::string>& args = {"-no-browser", "w.toml"}) {
        studio = std::make_unique<StudioProcess>(kStudio, args, dir / "work", dir / "tmp");
        ASSERT_TRUE(studio->running()) << studio->output();
        client = std::make_unique<httplib::Client>("127.0.0.1", studio->port());
    }

    httplib::Headers Authorized(httplib::Headers headers = {}) const {
        headers.emplace("Authorization", "Bearer " + studio->token());
        return headers;
    }

    // A POST of JSON with the token; the answer's status and body.
    std::pair<int, json> Post(const std::string& path, const json& body) {
        const auto answer = client->Post(path.c_str(), Authorized(), body.dump(), "application/json");
        if (!answer)
            return {0, json()};
        return {answer->status, json::parse(answer->body, nullptr, false)};
    }

    std::pair<int, json> Get(const std::string& path) {
        const auto answer = client->Get(path.c_str(), Authorized());
        if (!answer)
            return {0, json()};
        return {answer->status, json::parse(answer->body, nullptr, false)};
    }

    // The display files of one gtbmake run, in order, in hexadecimal.
    std::vector<std::string> GtbmakeFiles(std::vector<std::string> args) {
        fs::create_directory(dir / "made");
        args.insert(args.begin(), kMaker);
        args.insert(args.end(), {"-o", "../made/", "-q"});
        RunOptions options;
        options.workDir = dir / "work";
        const RunResult result = RunProgram(args, options);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        std::vector<std::string> files;
        for (const std::string& name : FilesIn(dir / "made")) {
            if (name[0] != '.')
                files.push_back(Hexadecimal(ReadFile(dir / ("made/" + name))));
        }
        fs::remove_all(dir / "made");
        return files;
    }

    static std::vector<std::string> BytesOf(const json& answer) {
        std::vector<std::string> bytes;
        for (const auto& frame : answer["frames"])
            bytes.push_back(frame["bytes"].get<std::string>());
        return bytes;
    }

    std::unique_ptr<StudioProcess> studio;
    std::unique_ptr<httplib::Client> client;
};

TEST_F(StudioTest, AnswersTheTokenFromItsOwnHostAndOriginOnly) {
    Open();
    EXPECT_EQ(client->Get("/")->status, 200);  // the page itself needs no token
    EXPECT_NE(client->Get("/")->body.find("<title>gtbstudio</title>"), std::string::npos);
    EXPECT_EQ(client->Get("/main.js")->get_header_value("Content-Type"), "text/javascript; charset=utf-8");

    EXPECT_EQ(client->Get("/api/show")->status, 401);
    EXPECT_EQ(client->Get("/api/show", {{"Authorization", "Bearer " + std::string(32, '0')}})->status, 403);
    EXPECT_EQ(client->Get("/api/show", {{"Authorization", studio->token()}})->status, 403);
    EXPECT_EQ(client->Post("/api/save", json{{"show", json::object()}}.dump(), "application/json")->status, 401);
    EXPECT_EQ(Get("/api/show").first, 200);

    // A name of another site pointed at this machine, for the page and the API.
    for (const char* host : {"evil.example:80", "127.0.0.1", "127.0.0.1:1", "localhost.evil.example"}) {
        SCOPED_TRACE(host);
        EXPECT_EQ(client->Get("/", {{"Host", host}})->status, 403);
        EXPECT_EQ(client->Get("/api/show", Authorized({{"Host", host}}))->status, 403);
    }
    EXPECT_EQ(client->Get("/", {{"Host", "localhost:" + std::to_string(studio->port())}})->status, 200);

    // A write from another page, even one that somehow had the token.
    const std::string body = json{{"show", {{"items", json::array()}}}}.dump();
    EXPECT_EQ(client->Post("/api/save", Authorized({{"Origin", "http://evil.example"}}), body, "application/json")->status,
              403);
    EXPECT_EQ(client->Post("/api/save", Authorized({{"Sec-Fetch-Site", "cross-site"}}), body, "application/json")->status,
              403);
    EXPECT_EQ(ReadFile(work("w.toml")).find("grey.png") != std::string::npos, true);

    std::string errors;
    EXPECT_EQ(studio->Stop(SIGINT, errors), 0);
    EXPECT_EQ(errors, "");
    EXPECT_TRUE(FilesIn(dir / "tmp").empty()) << "the temporary folder is left";
}

TEST_F(StudioTest, ListsTheShowTheOptionsAndTheFonts) {
    Open();
    const auto [status, show] = Get("/api/show");
    ASSERT_EQ(status, 200);
    EXPECT_EQ(show["name"], "w.toml");
    EXPECT_EQ(show["show"]["defaults"], json({{"inverse", "true"}}));
    EXPECT_EQ(show["show"]["items"][1],
              json({{"kind", "animation"}, {"source", "spin.gif"}, {"options", json::object()}, {"repeat", 2}}));
    const json options = Get("/api/options").second;
    ASSERT_TRUE(options.is_array());
    const auto fit = std::find_if(options.begin(), options.end(), [](const json& o) { return o["name"] == "fit"; });
    ASSERT_NE(fit, options.end());
    EXPECT_EQ((*fit)["choices"], json({"contain", "cover", "stretch", "none"}));
    const json fonts = Get("/api/fonts").second;
    ASSERT_FALSE(fonts.empty());
    EXPECT_EQ(fonts[0].size(), 5u);
}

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
    drawn["drawing"] = rows;
    const auto [status, answer] = Post("/api/render", {{"item", drawn}});
    ASSERT_EQ(status, 200) << answer.dump();
    EXPECT_EQ(answer["frames"][0]["rows"][2], "11" + std::string(46, '0'));
    EXPECT_EQ(answer["frames"][0]["delay"], 40);
}

TEST_F(StudioTest, RefusesMalformedRequestsInOneSentence) {
    Open();
    const std::pair<json, std::string> cases[] = {
        {{{"item", {{"kind", "picture"}, {"source", "/etc/passwd"}}}},
         "item 1: the picture \"/etc/passwd\" is not one of the show's; add it with the Picture button"},
        {{{"item", {{"kind", "picture"}, {"source", "../w.toml"}}}},
         "item 1: the picture \"../w.toml\" is not one of the show's; add it with the Picture button"},
        {{{"item", {{"kind", "picture"}, {"source", "grey.png"}, {"options", {{"fit", "fill"}}}}}},
         "item 1: invalid fit value \"fill\" (contain, cover, stretch or none)"},
        {{{"item", {{"kind", "text"}, {"source", "x"}, {"options", {{"dealy", "5"}}}}}}, "item 1: unknown option \"dealy\""},
        {{{"item", {{"kind", "text"}, {"source", "x"}, {"options", {{"delay", 5}}}}}},
         "item 1: the value of delay is a text, as on the command line"},
        {{{"item", {{"kind", "pause"}, {"pause", -4}}}}, "item 1: a pause needs its length, whole milliseconds"},
        {{{"item", {{"kind", "video"}}}}, "item 1: an item is an object whose kind is picture, animation, text, pause or drawing"},
        {{{"item", {{"kind", "drawing"}, {"drawing", {"#."}}}}},
         "item 1: the drawing has 1 row; a drawing is 16 rows of 48 # (lit) and . (dark)"},
        {{{"item", {{"kind", "text"}, {"source", "x"}, {"repeat", 0}}}}, "item 1: invalid repeat value 0 (1 to 10000)"},
        {json::object(), "the request holds no item"},
    };
    for (const auto& [body, error] : cases) {
        const auto [status, answer] = Post("/api/render", body);
        EXPECT_EQ(status, 400) << body.dump();
        EXPECT_EQ(answer, json({{"error", error}})) << body.dump();
    }
    EXPECT_EQ(Post("/api/build", {{"show", {{"items", json::array()}}}}).second, json({{"error", "the show has no items"}}));

    const auto notJson = client->Post("/api/render", Authorized(), "{\"item\":", "application/json");
    EXPECT_EQ(notJson->status, 400);
    EXPECT_EQ(notJson->body, R"({"error":"the request's body is not a JSON object"})");
    EXPECT_EQ(client->Get("/api/nothing", Authorized())->status, 404);
    EXPECT_EQ(client->Get("/../w.toml")->status, 404);

    // A picture of the show that is not there any more fails in its own words.
    fs::remove(work("spin.gif"));
    const auto [status, answer] = Post("/api/render", {{"item", {{"kind", "animation"}, {"source", "spin.gif"}}}});
    EXPECT_EQ(status, 422);
    EXPECT_EQ(answer["error"], "item 1: can't open spin.gif: No such file or directory");
    EXPECT_TRUE(studio->running());
}

TEST_F(StudioTest, UploadsAreCheckedAndSavedBesideTheShowUnderTamedNames) {
    Open();
    const auto send = [&](const std::string& name, const std::string& bytes) {
        const auto answer = client->Post("/api/upload", Authorized({{"X-File-Name", name}}), bytes,
                                         "application/octet-stream");
        return std::make_pair(answer->status, json::parse(answer->body, nullptr, false));
    };
    const std::string png = ReadFile(work("grey.png"));
    auto [status, answer] = send("..%2F..%2Fetc%2FMy%20Logo!.PNG", png);
    ASSERT_EQ(status, 200) << answer.dump();
    EXPECT_EQ(answer, json({{"source", "w-pictures/my-logo.png"}, {"kind", "picture"}}));
    EXPECT_EQ(send("my logo.jpg", png).second["source"], "w-pictures/my-logo-2.png");  // named after what it is
    EXPECT_EQ(send("spin.gif", ReadFile(work("spin.gif"))).second["kind"], "animation");

    EXPECT_EQ(send("notes.txt", "hello").second,
              json({{"error", "notes is not a picture gtbmake reads (PNG, JPEG, GIF, WebP, TIFF, PNM, SVG, BMP or XBM)"}}));
    EXPECT_EQ(send("huge.pbm", "P4\n100000 100000\n").second["error"],
              "w-pictures/huge.pnm: the picture is 100000 x 100000 pixels, over the limit of 100 million pixels a frame");
    EXPECT_EQ(send("empty.png", "").first, 400);
    EXPECT_EQ(send("big.png", std::string(65u << 20, 'x')).first, 413);
    EXPECT_FALSE(FileExists(work("w-pictures")));  // nothing is written beside the show before Save

    // The upload renders like any picture, and Save puts it beside the show.
    const json item = {{"kind", "picture"}, {"source", "w-pictures/my-logo.png"}, {"options", {{"threshold", "40"}}}};
    std::tie(status, answer) = Post("/api/render", {{"item", item}});
    ASSERT_EQ(status, 200) << answer.dump();
    EXPECT_EQ(BytesOf(answer), GtbmakeFiles({"grey.png", "-threshold", "40"}));
    const json show = {{"defaults", json::object()}, {"items", {item, {{"kind", "pause"}, {"pause", 300}}}}};
    std::tie(status, answer) = Post("/api/save", {{"show", show}});
    ASSERT_EQ(status, 200) << answer.dump();
    EXPECT_EQ(answer, json({{"saved", "w.toml"}}));
    EXPECT_EQ(ReadFile(work("w.toml")),
              "[[item]]\npicture = \"w-pictures/my-logo.png\"\nthreshold = 40\n\n[[item]]\npause = 300\n");
    EXPECT_EQ(FilesIn(work("w-pictures")), std::vector<std::string>{"my-logo.png"});  // only what the show uses
    EXPECT_EQ(ReadFile(work("w-pictures/my-logo.png")), png);
    json saved = show;
    for (json& each : saved["items"])
        each.update({{"repeat", 1}, {"options", each.value("options", json::object())}});
    EXPECT_EQ(Get("/api/show").second["show"], saved);
}

TEST_F(StudioTest, BuildsAndRendersTheShowAsGtbmakeShowDoes) {
    Open();
    json show = Get("/api/show").second["show"];
    show["items"].push_back({{"kind", "text"}, {"source", "Go"}, {"options", {{"font", "6x10"}}}, {"repeat", 1}});
    const auto [rendered, whole] = Post("/api/show/render", {{"show", show}});
    ASSERT_EQ(rendered, 200) << whole.dump();
    const auto [built, answer] = Post("/api/build", {{"show", show}});
    ASSERT_EQ(built, 200) << answer.dump();
    EXPECT_EQ(answer["folder"], "w/");
    EXPECT_EQ(answer["first"], "0001.gtb");
    EXPECT_EQ(answer["files"], whole["frames"].size());
    EXPECT_EQ(answer["milliseconds"], whole["milliseconds"]);
    EXPECT_EQ(answer["strays"], json::array());

    // The same show saved and built by gtbmake gives the same files.
    ASSERT_EQ(Post("/api/save", {{"show", show}}).first, 200);
    fs::rename(work("w"), work("studio-built"));
    RunOptions options;
    options.workDir = dir / "work";
    ASSERT_EQ(RunProgram({kMaker, "-show", "w.toml", "-q"}, options).exitStatus, 0);
    EXPECT_EQ(ContentsOf(work("studio-built")), ContentsOf(work("w")));
    EXPECT_EQ(BytesOf(whole).front(), Hexadecimal(ReadFile(work("w/0001.gtb"))));
    EXPECT_EQ(whole["items"].size(), 3u);
}

TEST_F(StudioTest, StartsANewShowUnderAFreeNameAndRefusesABrokenOne) {
    WriteFile(work("show.toml"), "[[item]]\npause = 1\n");
    Open({"-no-browser"});
    EXPECT_EQ(Get("/api/show").second["name"], "show-2.toml");
    EXPECT_EQ(Get("/api/show").second["exists"], false);
    ASSERT_EQ(Post("/api/save", {{"show", {{"items", {{{"kind", "pause"}, {"pause", 5}}}}}}}).first, 200);
    EXPECT_EQ(ReadFile(work("show-2.toml")), "[[item]]\npause = 5\n");
    EXPECT_EQ(ReadFile(work("show.toml")), "[[item]]\npause = 1\n");

    WriteFile(work("broken.toml"), "[[item]]\npause = 1\ndealy = 4\n");
    RunOptions options;
    options.workDir = dir / "work";
    for (const auto& [args, error] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{kStudio, "-no-browser", "broken.toml"}, "gtbstudio: broken.toml:3: unknown key \"dealy\"\n"},
             {{kStudio, "-no-browser", "nowhere/new.toml"},
              "gtbstudio: can't save a show in nowhere/: No such file or directory\n"},
             {{kStudio, "a.toml", "b.toml"}, "gtbstudio: one show at a time (gtbstudio -h shows the usage)\n"}}) {
        const RunResult result = RunProgram(args, options);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, error);
    }
}

}  // namespace
