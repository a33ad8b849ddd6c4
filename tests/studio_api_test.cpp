// gtbstudio's server as a built program: who it answers, how it refuses,
// and previews, saves and builds byte for byte equal to gtbmake's.
#include <csignal>
#include <ctime>
#include <atomic>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "picture_files.h"
#include "program_test.h"
#include "studio_client.h"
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
        api = std::make_unique<StudioClient>(studio->host(), studio->token());
    }

    // A signed call; the answer must carry the studio's signature.
    std::pair<int, json> Post(const std::string& path, const json& body) {
        const StudioAnswer answer = api->Post(path, body);
        EXPECT_TRUE(answer.signedByStudio) << answer.raw.substr(0, 300);
        return {answer.status, answer.body};
    }

    std::pair<int, json> Get(const std::string& path) {
        const StudioAnswer answer = api->Get(path);
        EXPECT_TRUE(answer.signedByStudio) << answer.raw.substr(0, 300);
        return {answer.status, answer.body};
    }

    std::pair<int, json> Upload(const std::string& name, const std::string& bytes,
                                const std::string& path = "/api/upload") {
        const StudioAnswer answer = api->Upload(path, name, bytes);
        EXPECT_TRUE(answer.signedByStudio) << answer.raw.substr(0, 300);
        return {answer.status, answer.body};
    }

    // A request as it stands, unsigned; the status of the answer.
    int RawStatus(const std::string& method, const std::string& target, const std::string& fields = "") {
        const std::string answer = Exchange(studio->host(), method + " " + target + " HTTP/1.1\r\nHost: " +
                                                                api->host() + "\r\n" + fields + "\r\n");
        return answer.size() > 12 ? std::atoi(answer.c_str() + 9) : 0;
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
    std::unique_ptr<StudioClient> api;
};

TEST_F(StudioTest, AnswersSignedRequestsFromItsOwnHostAndOriginOnly) {
    Open();
    EXPECT_EQ(RawStatus("GET", "/"), 200);  // the page itself needs no signature
    EXPECT_NE(Exchange(studio->host(), "GET / HTTP/1.1\r\nHost: " + api->host() + "\r\n\r\n")
                  .find("<title>gtbstudio</title>"),
              std::string::npos);
    EXPECT_NE(Exchange(studio->host(), "GET /main.js HTTP/1.1\r\nHost: " + api->host() + "\r\n\r\n")
                  .find("Content-Type: text/javascript; charset=utf-8"),
              std::string::npos);
    EXPECT_EQ(RawStatus("GET", "/api/show"), 401);
    EXPECT_EQ(Get("/api/show").first, 200);

    // Signatures that are not the token's own, for this very request, now,
    // and for the first time, are refused; so is the token sent as it is.
    const std::string show = json{{"show", {{"items", {{{"kind", "pause"}, {"pause", 5}}}}}}}.dump();
    const std::string token = studio->token();
    RequestSignature replayed = api->Sign("POST", "/api/render", show);
    ASSERT_EQ(api->SendSigned("POST", "/api/render", show, replayed).status, 400);  // heard: no item in it
    RequestSignature stale = api->Sign("GET", "/api/show", "");
    stale.time = std::to_string(std::stoll(stale.time) - 120000);
    stale.signature = HmacHex(token, "GET\n/api/show\n" + stale.time + "\n" + stale.nonce + "\n" + stale.bodyDigest);
    RequestSignature missing = api->Sign("GET", "/api/show", "");
    missing.signature.clear();
    RequestSignature shortened = api->Sign("GET", "/api/show", "");
    shortened.signature.pop_back();
    struct Refused {
        const char* what;
        std::string method, path, body;
        RequestSignature signature;
    };
    const Refused refused[] = {
        {"a key that is a prefix of the token", "POST", "/api/save", show,
         api->Sign("POST", "/api/save", show, token.substr(0, 16))},
        {"an empty key", "POST", "/api/save", show, api->Sign("POST", "/api/save", show, "")},
        {"another path", "POST", "/api/save", show, api->Sign("POST", "/api/build", show)},
        {"another body", "POST", "/api/save", show, api->Sign("POST", "/api/save", "{\"show\": {}}")},
        {"a replayed request", "POST", "/api/render", show, replayed},
        {"a stale time", "GET", "/api/show", "", stale},
        {"no signature", "GET", "/api/show", "", missing},
        {"a shortened signature", "GET", "/api/show", "", shortened},
    };
    for (const Refused& each : refused) {
        SCOPED_TRACE(each.what);
        const StudioAnswer answer = api->SendSigned(each.method, each.path, each.body, each.signature);
        EXPECT_TRUE(answer.status == 401 || answer.status == 403) << answer.raw;
        EXPECT_FALSE(answer.signedByStudio);
    }
    EXPECT_EQ(RawStatus("GET", "/api/show", "Authorization: Bearer " + token + "\r\n"), 401);
    EXPECT_NE(ReadFile(work("w.toml")).find("grey.png"), std::string::npos);

    // A name of another site pointed at this machine, and the names of
    // the machine itself, which lead elsewhere: the studio is at its own
    // address only.
    const std::string port = std::to_string(studio->port());
    for (const std::string& host : {std::string("evil.example:80"), studio->address(), "127.0.0.1:" + port,
                                   "localhost:" + port, "[::1]:" + port, std::string("localhost.evil.example")}) {
        SCOPED_TRACE(host);
        EXPECT_EQ(Exchange(studio->host(), "GET / HTTP/1.1\r\nHost: " + host + "\r\n\r\n").substr(0, 12),
                  "HTTP/1.1 403");
        EXPECT_EQ(api->Send("GET", "/api/show", "", {{"Host", host}}).status, 403);
    }
    EXPECT_EQ(Exchange(studio->host(), "GET / HTTP/1.1\r\nHost: " + studio->host() + "\r\nHost: " + studio->host() +
                                           "\r\n\r\n")
                  .substr(0, 12),
              "HTTP/1.1 403");

    // A write from another page, even one that somehow could sign.
    const std::map<std::string, std::string> foreign[] = {
        {{"Origin", "http://evil.example"}},         {{"Origin", "http://" + studio->address()}},
        {{"Origin", "http://127.0.0.1:" + port}},    {{"Origin", "https://" + studio->host()}},
        {{"Origin", "http://localhost:" + port}},    {{"Sec-Fetch-Site", "cross-site"}},
        {{"Sec-Fetch-Site", "same-site"}},
    };
    for (const auto& fields : foreign) {
        SCOPED_TRACE(fields.begin()->second);
        EXPECT_EQ(api->Send("POST", "/api/save", show, fields).status, 403);
    }
    EXPECT_NE(ReadFile(work("w.toml")).find("grey.png"), std::string::npos);
    EXPECT_EQ(api->Send("POST", "/api/render", show, {{"Origin", "http://" + studio->host()},
                                                       {"Sec-Fetch-Site", "same-origin"}}).status,
              400);

    std::string errors;
    EXPECT_EQ(studio->Stop(SIGINT, errors), 0);
    EXPECT_EQ(errors, "");
    EXPECT_TRUE(FilesIn(dir / "tmp").empty()) << "the temporary folder is left";
}

// What is checked is what is served: a target is answered only in its one
// plain form, whether or not it is signed, so that no spelling of a path
// reaches the API without a signature over exactly that path.
TEST_F(StudioTest, AnswersEachTargetInItsPlainFormOnly) {
    Open();
    struct Target {
        std::string target;
        int signedStatus, unsignedStatus;
    };
    const Target targets[] = {
        {"/api/show", 200, 401},           {"/api/fonts", 200, 401},          {"/api/options", 200, 401},
        {"/api/show/from-disk", 200, 401}, {"/api/nothing", 404, 401},        {"/api/render", 405, 401},
        {"/%61pi/show", 400, 400},         {"/api%2fshow", 400, 400},         {"/%61pi/fonts", 400, 400},
        {"/%61pi/options", 400, 400},      {"/%61pi/show/from-disk", 400, 400}, {"/api//show", 400, 400},
        {"//api/show", 400, 400},          {"/api/./show", 400, 400},         {"/api/x/../show", 400, 400},
        {"/api/show?x=1", 400, 400},       {"/api/show/", 400, 400},          {"/API/show", 404, 404},
        {"http://" + studio->host() + "/api/show", 400, 400},
        {"/", 200, 200},                   {"/main.js", 200, 200},            {"/nothing.js", 404, 404},
        {"/./main.js", 400, 400},          {"/main.js?v=2", 400, 400},        {"/%6dain.js", 400, 400},
    };
    for (const Target& each : targets) {
        SCOPED_TRACE(each.target);
        EXPECT_EQ(api->Get(each.target).status, each.signedStatus);
        EXPECT_EQ(RawStatus("GET", each.target), each.unsignedStatus);
    }
    // None of them took the show from the disk in place of the page's.
    WriteFile(work("w.toml"), "[[item]]\npause = 700\n");
    RawStatus("GET", "/%61pi/show/from-disk");
    EXPECT_EQ(Post("/api/save", {{"show", {{"items", {{{"kind", "pause"}, {"pause", 5}}}}}}}).first, 409);
}

TEST_F(StudioTest, ListsTheShowTheOptionsAndTheFonts) {
    Open();
    const auto [status, show] = Get("/api/show");
    ASSERT_EQ(status, 200);
    EXPECT_EQ(show["name"], "w.toml");
    EXPECT_EQ(show["show"]["defaults"], json({{"inverse", "true"}}));
    EXPECT_EQ(show["show"]["items"][1],
              json({{"kind", "animation"}, {"source", "spin.gif"}, {"options", json::object()}, {"repeat", 2}}));
    const json table = Get("/api/options").second;
    const json& options = table["options"];
    ASSERT_TRUE(options.is_array());
    const auto named = [&](const char* name) {
        return *std::find_if(options.begin(), options.end(), [&](const json& o) { return o["name"] == name; });
    };
    EXPECT_EQ(named("fit")["choices"], json({"contain", "cover", "stretch", "none"}));
    EXPECT_EQ(named("fit")["appliesTo"], json({"picture", "animation"}));
    EXPECT_EQ(named("delay")["range"],
              json({{"whole", true}, {"min", "0"}, {"max", "9223372036854775807"}, {"step", 1}}));
    EXPECT_EQ(named("delay")["expected"], "whole milliseconds, 0 to 9223372036854775807");
    EXPECT_EQ(named("speed")["range"], json({{"whole", false}, {"min", "0.1"}, {"max", "1000"}, {"step", "any"}}));
    EXPECT_EQ(table["repeat"], json({{"min", "1"}, {"max", "10000"}}));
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
        {{{"item", {{"kind", "drawing"}, {"drawing", json::array({json::array({"#."})})}}}},
         "item 1: the drawing has 1 row; a drawing is 16 rows of 48 # (lit) and . (dark)"},
        {{{"item", {{"kind", "drawing"}, {"drawing", {"#."}}}}},
         "item 1: a drawing needs its frames, each 16 texts of 48 # and ."},
        {{{"item", {{"kind", "text"}, {"source", "x"}, {"repeat", 0}}}}, "item 1: invalid repeat value 0 (1 to 10000)"},
        {json::object(), "the request holds no item"},
    };
    for (const auto& [body, error] : cases) {
        const auto [status, answer] = Post("/api/render", body);
        EXPECT_EQ(status, 400) << body.dump();
        EXPECT_EQ(answer, json({{"error", error}})) << body.dump();
    }
    EXPECT_EQ(Post("/api/build", {{"show", {{"items", json::array()}}}}).second, json({{"error", "the show has no items"}}));

    const StudioAnswer notJson = api->Send("POST", "/api/render", "{\"item\":", {{"Content-Type", "application/json"}});
    EXPECT_EQ(notJson.status, 400);
    EXPECT_EQ(notJson.body, json({{"error", "the request's body is not a JSON object"}}));
    EXPECT_EQ(api->Get("/api/nothing").status, 404);
    EXPECT_EQ(RawStatus("GET", "/../w.toml"), 400);

    // A picture of the show that is not there any more fails in its own words.
    fs::remove(work("spin.gif"));
    const auto [status, answer] = Post("/api/render", {{"item", {{"kind", "animation"}, {"source", "spin.gif"}}}});
    EXPECT_EQ(status, 422);
    EXPECT_EQ(answer["error"], "item 1: can't open spin.gif: No such file or directory");
    EXPECT_TRUE(studio->running());
}

TEST_F(StudioTest, UploadsAreCheckedAndSavedBesideTheShowUnderTamedNames) {
    Open();
    const auto send = [&](const std::string& name, const std::string& bytes) { return Upload(name, bytes); };
    const std::string png = ReadFile(work("grey.png"));
    auto [status, answer] = send("..%2F..%2Fetc%2FMy%20Logo!.PNG", png);
    ASSERT_EQ(status, 200) << answer.dump();
    EXPECT_EQ(answer, json({{"source", "w-pictures/my-logo.png"}, {"kind", "picture"}}));
    EXPECT_EQ(send("my logo.jpg", png).second["source"], "w-pictures/my-logo-2.png");  // named after what it is
    EXPECT_EQ(send("spin.gif", ReadFile(work("spin.gif"))).second["kind"], "animation");

    EXPECT_EQ(send("notes.txt", "hello").second,
              json({{"error", "notes.txt is not a picture the studio reads (PNG, JPEG, GIF, WebP, TIFF, PNM, SVG, BMP or "
                         "XBM)"}}));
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
    saved["output"] = "";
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

// What the page sends in any form an option takes is saved in TOML's own
// form, and the saved show opens again.
TEST_F(StudioTest, SavesOnlyWhatReadsBack) {
    Open();
    const json item = {{"kind", "text"}, {"source", "Hi"},
                       {"options", {{"delay", "0500"}, {"speed", "5."}, {"hold", "0002"}, {"step", "05"}}}};
    const json picture = {{"kind", "picture"}, {"source", "grey.png"}, {"options", {{"threshold", ".5"}}}};
    auto [status, answer] = Post("/api/save", {{"show", {{"items", {item, picture}}}}});
    ASSERT_EQ(status, 200) << answer.dump();
    EXPECT_EQ(ReadFile(work("w.toml")), "[[item]]\ntext = \"Hi\"\ndelay = 500\nspeed = 5\nstep = 5\nhold = 2\n\n"
                                        "[[item]]\npicture = \"grey.png\"\nthreshold = 0.5\n");
    RunOptions options;
    options.workDir = dir / "work";
    EXPECT_EQ(RunProgram({kMaker, "-show", "w.toml", "-q"}, options).exitStatus, 0);

    // A delay a show file cannot hold is refused, and nothing is written.
    for (const char* delay : {"9223372036854775808", "18446744073709551615"}) {
        std::tie(status, answer) =
            Post("/api/save", {{"show", {{"items", {{{"kind", "pause"}, {"pause", 5}, {"options", json::object()}},
                                                    {{"kind", "text"}, {"source", "x"},
                                                     {"options", {{"delay", delay}}}}}}}}});
        EXPECT_EQ(status, 400) << delay;
    }
    EXPECT_NE(ReadFile(work("w.toml")).find("delay = 500"), std::string::npos);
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

// A text is held to its limits before it is laid out, a stamp's to what a
// stamp shows; what no program sets is never saved.
TEST_F(StudioTest, RefusesAHugeTextAtOnce) {
    Open();
    const std::string text((30u << 20) / 2, 'x');
    auto [status, answer] = Post("/api/render", {{"item", {{"kind", "text"}, {"source", text}}}});
    EXPECT_EQ(status, 400);
    EXPECT_EQ(answer["error"], "item 1: the text is 15728640 bytes long, over the limit of 1048576");

    std::tie(status, answer) = Post("/api/stamp", {{"text", std::string(900000, 'W')}});
    EXPECT_EQ(status, 400);
    EXPECT_EQ(answer["error"], "a stamp takes at most 192 characters, and this text has 900000");
    std::tie(status, answer) = Post("/api/stamp", {{"text", std::string(192, 'W')}, {"font", "5x8"}});
    EXPECT_EQ(status, 422);
    EXPECT_EQ(answer["error"], "a stamp is at most 192 pixels wide, and this text is 959 in this font");
    std::tie(status, answer) = Post("/api/stamp", {{"text", std::string(38, 'W')}, {"font", "5x8"}});
    EXPECT_EQ(status, 200) << answer;

    const std::string before = ReadFile(work("w.toml"));
    for (const std::string& held : {std::string("a\0b", 3), std::string("a\x01b")}) {
        std::tie(status, answer) = Post("/api/save", {{"show", {{"items", {{{"kind", "text"}, {"source", held}}}}}}});
        EXPECT_EQ(status, 400);
        const RunResult typed = Run({kMaker, "-text", held.substr(1), "-q"});
        EXPECT_EQ(answer["error"].get<std::string>().substr(0, 44), "item 1: the text holds the control character");
        if (held[1] == '\x01') {  // a command line holds no NUL
            EXPECT_EQ("gtbmake: " + answer["error"].get<std::string>().substr(8) + "\n", typed.err);
        }
    }
    EXPECT_EQ(ReadFile(work("w.toml")), before);
}

// A studio that was killed leaves its temporary folder, uploads and all;
// the next studio of the same user removes it, and nothing else.
TEST_F(StudioTest, RemovesTheTemporaryFoldersKilledStudiosLeft) {
    const auto folder = [&](const std::string& name, bool old) {
        fs::create_directory(dir / ("tmp/" + name));
        WriteFile(dir / ("tmp/" + name + "/upload.png"), "an upload");
        if (old) {
            const timespec times[2] = {{time(nullptr) - 600, 0}, {time(nullptr) - 600, 0}};
            utimensat(AT_FDCWD, (dir / ("tmp/" + name)).c_str(), times, 0);
        }
    };
    folder("gtbstudio-killed", true);
    folder("gtbstudio-starting", false);
    folder("gtbstudio-running", true);
    folder("other-program", true);
    const int running = open((dir / "tmp/gtbstudio-running").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(flock(running, LOCK_EX), 0);
    Open();
    std::vector<std::string> left = FilesIn(dir / "tmp");
    EXPECT_EQ(std::count(left.begin(), left.end(), "gtbstudio-killed"), 0);
    for (const char* kept : {"gtbstudio-starting", "gtbstudio-running", "other-program"})
        EXPECT_EQ(std::count(left.begin(), left.end(), kept), 1) << kept;
    std::string errors;
    EXPECT_EQ(studio->Stop(SIGTERM, errors), 0);
    close(running);
    EXPECT_EQ(FilesIn(dir / "tmp"), (std::vector<std::string>{"gtbstudio-running", "gtbstudio-starting",
                                                               "other-program"}));
}

// The pictures' folder is one of the user's own, as every output folder.
TEST_F(StudioTest, SavesPicturesOnlyIntoAFolderOfTheUsersOwn) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to give a link to another user";
    fs::create_directory(work("elsewhere"));
    fs::create_symlink("elsewhere", work("w-pictures"));
    const uid_t kAnotherUser = 1;
    ASSERT_EQ(lchown(work("w-pictures").c_str(), kAnotherUser, kAnotherUser), 0);
    Open();
    const auto [uploaded, upload] = Upload("logo.png", ReadFile(work("grey.png")));
    ASSERT_EQ(uploaded, 200) << upload.dump();
    const std::string before = ReadFile(work("w.toml"));
    const auto [status, answer] = Post(
        "/api/save", {{"show", {{"items", {{{"kind", "picture"}, {"source", upload["source"].get<std::string>()}}}}}}});
    EXPECT_EQ(status, 500);
    EXPECT_EQ(answer["error"], "the folder w-pictures/ is reached through a link that another user (daemon) owns; "
                               "save the show in a folder of your own");
    EXPECT_TRUE(FilesIn(work("elsewhere")).empty());
    EXPECT_EQ(ReadFile(work("w.toml")), before);
}

// Another user's link where the show goes, in a shared folder, is never
// written through: not by a Save, nor by an Overwrite after it.
TEST_F(StudioTest, NeverSavesThroughAnotherUsersLink) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to give a link to another user";
    chmod(dir.path().c_str(), 0755);
    chmod(work("").c_str(), 01777);
    const uid_t kNobody = 65534;
    ASSERT_EQ(chown((dir / "tmp").c_str(), kNobody, kNobody), 0);
    studio = std::make_unique<StudioProcess>(kStudio, std::vector<std::string>{"-no-browser", "new.toml"},
                                             dir / "work", dir / "tmp", true);
    ASSERT_TRUE(studio->running()) << studio->output();
    api = std::make_unique<StudioClient>(studio->host(), studio->token());
    fs::create_symlink(dir / "victim.toml", work("new.toml"));
    const uid_t kAnotherUser = 1;
    ASSERT_EQ(lchown(work("new.toml").c_str(), kAnotherUser, kAnotherUser), 0);
    const json show = {{"items", {{{"kind", "pause"}, {"pause", 500}}}}};
    for (const bool overwrite : {false, true}) {
        const auto [status, answer] = Post("/api/save", {{"show", show}, {"overwrite", overwrite}});
        EXPECT_EQ(status, 500);
        EXPECT_EQ(answer["error"], "can't replace new.toml: it is a link that another user (daemon) owns");
    }
    EXPECT_FALSE(fs::exists(dir / "victim.toml"));
    EXPECT_TRUE(fs::is_symlink(work("new.toml")));
}

// A Save never writes over an edit made to the show file since the studio
// read it or last wrote it: it is refused, and the page may load the file
// or overwrite it.
TEST_F(StudioTest, RefusesToSaveOverAShowThatChangedOnDisk) {
    Open();
    const json show = {{"items", {{{"kind", "pause"}, {"pause", 500}}}}};
    ASSERT_EQ(Post("/api/save", {{"show", show}}).first, 200);
    WriteFile(work("w.toml"), "[[item]]\npause = 700\n");  // edited by hand meanwhile
    auto [status, answer] = Post("/api/save", {{"show", show}});
    EXPECT_EQ(status, 409);
    EXPECT_NE(answer["error"].get<std::string>().find("w.toml changed on disk"), std::string::npos) << answer;
    EXPECT_EQ(ReadFile(work("w.toml")), "[[item]]\npause = 700\n");

    std::tie(status, answer) = Get("/api/show/from-disk");
    ASSERT_EQ(status, 200);
    EXPECT_EQ(answer["show"]["items"][0]["pause"], 700);
    EXPECT_EQ(Post("/api/save", {{"show", show}}).first, 200);  // over what it read last
    EXPECT_EQ(ReadFile(work("w.toml")), "[[item]]\npause = 500\n");

    WriteFile(work("w.toml"), "[[item]]\npause = 900\n");
    std::tie(status, answer) = Post("/api/save", {{"show", show}, {"overwrite", true}});
    EXPECT_EQ(status, 200) << answer;
    EXPECT_EQ(ReadFile(work("w.toml")), "[[item]]\npause = 500\n");

    // A second studio on the same show says so.
    StudioProcess second(kStudio, {"-no-browser", "w.toml"}, dir / "work", dir / "tmp");
    ASSERT_TRUE(second.running());
    std::string errors;
    EXPECT_EQ(second.Stop(SIGTERM, errors), 0);
    EXPECT_EQ(errors, "gtbstudio: note: another studio has w.toml open; a Save in one is refused once the other has "
                      "saved, and says so\n");
}

// A Save that fails changes nothing: the uploads stay the session's, and
// the next Save, once the cause is gone, takes every picture along.
TEST_F(StudioTest, AFailedSaveChangesNothing) {
    // As "nobody" when the tests run as root, who writes a read-only file.
    if (geteuid() == 0) {
        const uid_t kNobody = 65534;
        chmod(dir.path().c_str(), 0755);
        for (const std::string& path : {dir / "work", dir / "tmp", work("w.toml")})
            ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
    }
    studio = std::make_unique<StudioProcess>(kStudio, std::vector<std::string>{"-no-browser", "w.toml"}, dir / "work",
                                             dir / "tmp", true);
    ASSERT_TRUE(studio->running()) << studio->output();
    api = std::make_unique<StudioClient>(studio->host(), studio->token());
    const auto [uploaded, upload] = Upload("logo.png", ReadFile(work("grey.png")));
    ASSERT_EQ(uploaded, 200);
    const json show = {{"items", {{{"kind", "picture"}, {"source", upload["source"]}}}}};
    chmod(work("w.toml").c_str(), 0444);
    EXPECT_EQ(Post("/api/save", {{"show", show}}).first, 500);
    EXPECT_EQ(Post("/api/render", {{"item", show["items"][0]}}).first, 200);
    chmod(work("w.toml").c_str(), 0644);
    ASSERT_EQ(Post("/api/save", {{"show", show}}).first, 200);
    EXPECT_EQ(ReadFile(work("w-pictures/logo.png")), ReadFile(work("grey.png")));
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
    EXPECT_EQ(answer["note"], "This lights all of the picture; -ink light or a -threshold may show it better.");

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

TEST_F(StudioTest, BuildsIntoAnOutputFolderInsideTheShows) {
    Open();
    json show = {{"items", {{{"kind", "pause"}, {"pause", 300}}}}, {"output", "built/window"}};
    fs::create_directory(work("built"));
    auto [status, answer] = Post("/api/build", {{"show", show}});
    ASSERT_EQ(status, 200) << answer;
    EXPECT_TRUE(FileExists(work("built/window/0001.gtb")));
    for (const std::string output : {"../elsewhere", "/tmp/x", "built/../..", ".hidden", "a//b"}) {
        show["output"] = output;
        std::tie(status, answer) = Post("/api/build", {{"show", show}});
        EXPECT_EQ(status, 400) << output;
    }
    show["output"] = "built/window";
    ASSERT_EQ(Post("/api/save", {{"show", show}}).first, 200);
    EXPECT_EQ(ReadFile(work("w.toml")), "output = \"built/window\"\n\n[[item]]\npause = 300\n");
}

}  // namespace
