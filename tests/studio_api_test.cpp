// gtbstudio's server as a built program: whom it answers, at what address
// and path, how it refuses, and the lists it serves.
#include "studio_test.h"

namespace {

// RawStatus sends a request without a signature, and Get signs one; the page and its script are
// served either way, but /api/show is answered only when signed.
TEST_F(StudioTest, AnswersSignedRequestsFromItsOwnHostAndOriginOnly) {
    Open();
    EXPECT_EQ(RawStatus("GET", "/"), 200);  // the page itself needs no signature
    // The raw exchange names api->host() in its Host line, the one host this test goes on to
    // accept.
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
    // This signature is used once first, and the 400 shows it was heard; sending it again in the
    // table below is then a true replay.
    RequestSignature replayed = api->Sign("POST", "/api/render", show);
    ASSERT_EQ(api->SendSigned("POST", "/api/render", show, replayed).status, 400);  // heard: no item in it
    RequestSignature stale = api->Sign("GET", "/api/show", "");
    // Moved two minutes back and signed again with the real token, so the time is the only thing
    // wrong with it.
    stale.time = std::to_string(std::stoll(stale.time) - 120000);
    stale.signature = HmacHex(token, "GET\n/api/show\n" + stale.time + "\n" + stale.nonce + "\n" + stale.bodyDigest);
    RequestSignature missing = api->Sign("GET", "/api/show", "");
    missing.signature.clear();
    RequestSignature shortened = api->Sign("GET", "/api/show", "");
    shortened.signature.pop_back();
    RequestSignature lastDigit = api->Sign("GET", "/api/show", "");
    lastDigit.signature.back() = lastDigit.signature.back() == '0' ? '1' : '0';
    struct Refused {
        const char* what;
        std::string method, path, body;
        RequestSignature signature;
    };
    // Each entry is refused for one cause only: a wrong key, a path or body other than the one
    // signed, a reused nonce, an old time, or a signature that is missing, too short or wrong in
    // one digit.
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
        {"a signature wrong in its last digit alone", "GET", "/api/show", "", lastDigit},
    };
    for (const Refused& each : refused) {
        SCOPED_TRACE(each.what);
        const StudioAnswer answer = api->SendSigned(each.method, each.path, each.body, each.signature);
        // Either refusal status passes, since the test pins only that the request is refused.
        EXPECT_TRUE(answer.status == 401 || answer.status == 403) << answer.raw;
        // A refused request's answer carries no signature of the studio's.
        EXPECT_FALSE(answer.signedByStudio);
    }
    // The token itself, sent as a bearer header, counts for nothing; only a signature over the
    // request is taken.
    EXPECT_EQ(RawStatus("GET", "/api/show", "Authorization: Bearer " + token + "\r\n"), 401);
    // The saved show still names grey.png, so none of the refused saves reached the disk.
    EXPECT_NE(ReadFile(work("w.toml")).find("grey.png"), std::string::npos);

    // A name of another site pointed at this machine, and the names of
    // the machine itself, which lead elsewhere: the studio is at its own
    // address only.
    const std::string port = std::to_string(studio->port());
    // Every Host here is refused, both on a raw exchange and through api->Send: another site's
    // name, studio->address(), the loopback addresses and localhost with the port, and a name that
    // only begins with "localhost".
    for (const std::string& host : {std::string("evil.example:80"), studio->address(), "127.0.0.1:" + port,
                                   "localhost:" + port, "[::1]:" + port, std::string("localhost.evil.example")}) {
        SCOPED_TRACE(host);
        // The first 12 characters are exactly "HTTP/1.1 403", the status line's protocol and code.
        EXPECT_EQ(Exchange(studio->host(), "GET / HTTP/1.1\r\nHost: " + host + "\r\n\r\n").substr(0, 12),
                  "HTTP/1.1 403");
        EXPECT_EQ(api->Send("GET", "/api/show", "", {{"Host", host}}).status, 403);
    }
    // Two Host lines, even with the right value in both, are refused.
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
        // The trace shows the header's value, which is what tells the cases apart.
        SCOPED_TRACE(fields.begin()->second);
        EXPECT_EQ(api->Send("POST", "/api/save", show, fields).status, 403);
    }
    EXPECT_NE(ReadFile(work("w.toml")).find("grey.png"), std::string::npos);
    // The studio's own origin together with same-origin gets through to the body check, which
    // refuses it with 400; so the refusals above come from the headers.
    EXPECT_EQ(api->Send("POST", "/api/render", show, {{"Origin", "http://" + studio->host()},
                                                       {"Sec-Fetch-Site", "same-origin"}}).status,
              400);

    std::string errors;
    // Stopped with SIGINT, the studio exits with 0, writes nothing to its error stream and leaves
    // its temporary folder empty.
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
    // The signed status comes from api->Get and the unsigned one from RawStatus. Plain API paths
    // are 401 without a signature, even one that doesn't exist or takes no GET. Encoded, doubled,
    // dotted, queried, trailing-slash and absolute forms are 400 either way, refused before any
    // signature is looked at. "/API/show" is not an API path, so it is 404 both ways.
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
    // A raw request for the encoded from-disk path, whose answer is not looked at.
    RawStatus("GET", "/%61pi/show/from-disk");
    // The save is refused with 409, so the studio still holds the show it had before the file
    // changed and took nothing from the encoded request.
    EXPECT_EQ(Post("/api/save", {{"show", {{"items", {{{"kind", "pause"}, {"pause", 5}}}}}}}).first, 409);
}

TEST_F(StudioTest, ListsTheShowTheOptionsAndTheFonts) {
    Open();
    // The fixture's show is w.toml; its defaults keep their values as texts, and its second item
    // is the animation spin.gif, repeated twice with no options.
    const auto [status, show] = Get("/api/show");
    ASSERT_EQ(status, 200);
    EXPECT_EQ(show["name"], "w.toml");
    EXPECT_EQ(show["show"]["defaults"], json({{"inverse", "true"}}));
    EXPECT_EQ(show["show"]["items"][1],
              json({{"kind", "animation"}, {"source", "spin.gif"}, {"options", json::object()}, {"repeat", 2}}));
    const json table = Get("/api/options").second;
    const json& options = table["options"];
    ASSERT_TRUE(options.is_array());
    // Finds an option by its name in the served list.
    const auto named = [&](const char* name) {
        return *std::find_if(options.begin(), options.end(), [&](const json& o) { return o["name"] == name; });
    };
    EXPECT_EQ(named("fit")["choices"], json({"contain", "cover", "stretch", "none"}));
    EXPECT_EQ(named("fit")["appliesTo"], json({"picture", "animation"}));
    // A whole-number range gives its bounds as texts and a step of 1; the upper bound is the
    // largest signed 64-bit value.
    EXPECT_EQ(named("delay")["range"],
              json({{"whole", true}, {"min", "0"}, {"max", "9223372036854775807"}, {"step", 1}}));
    EXPECT_EQ(named("delay")["expected"], "whole milliseconds, 0 to 9223372036854775807");
    // A fractional range gives a step of "any".
    EXPECT_EQ(named("speed")["range"], json({{"whole", false}, {"min", "0.1"}, {"max", "1000"}, {"step", "any"}}));
    EXPECT_EQ(table["repeat"], json({{"min", "1"}, {"max", "10000"}}));
    const json fonts = Get("/api/fonts").second;
    ASSERT_FALSE(fonts.empty());
    // Each font entry has five fields.
    EXPECT_EQ(fonts[0].size(), 5u);
}

TEST_F(StudioTest, RefusesMalformedRequestsInOneSentence) {
    Open();
    // Each body goes to /api/render and must fail with 400 and exactly this one-sentence error.
    // Items are numbered from 1, and a source outside the show's own pictures is refused whether
    // it is absolute or climbs out with "..".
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
    // /api/build refuses a show with no items in its own words.
    EXPECT_EQ(Post("/api/build", {{"show", {{"items", json::array()}}}}).second, json({{"error", "the show has no items"}}));

    // The body stops partway through a JSON object.
    const StudioAnswer notJson = api->Send("POST", "/api/render", "{\"item\":", {{"Content-Type", "application/json"}});
    EXPECT_EQ(notJson.status, 400);
    EXPECT_EQ(notJson.body, json({{"error", "the request's body is not a JSON object"}}));
    EXPECT_EQ(api->Get("/api/nothing").status, 404);
    // A path that climbs above the root is refused outright.
    EXPECT_EQ(RawStatus("GET", "/../w.toml"), 400);

    // A picture of the show that is not there any more fails in its own words.
    fs::remove(work("spin.gif"));
    const auto [status, answer] = Post("/api/render", {{"item", {{"kind", "animation"}, {"source", "spin.gif"}}}});
    EXPECT_EQ(status, 422);
    EXPECT_EQ(answer["error"], "item 1: can't open spin.gif: No such file or directory");
    EXPECT_TRUE(studio->running());
}

// A text is held to its limits before it is laid out, a stamp's to what a
// stamp shows; what no program sets is never saved.
TEST_F(StudioTest, RefusesAHugeTextAtOnce) {
    Open();
    // (30 << 20) / 2 is 15728640 bytes of 'x', fifteen times the limit of 1048576, and it is
    // refused before any layout.
    const std::string text((30u << 20) / 2, 'x');
    auto [status, answer] = Post("/api/render", {{"item", {{"kind", "text"}, {"source", text}}}});
    EXPECT_EQ(status, 400);
    EXPECT_EQ(answer["error"], "item 1: the text is 15728640 bytes long, over the limit of 1048576");

    // A stamp is first limited to 192 characters, so 900000 is refused by count alone.
    std::tie(status, answer) = Post("/api/stamp", {{"text", std::string(900000, 'W')}});
    EXPECT_EQ(status, 400);
    EXPECT_EQ(answer["error"], "a stamp takes at most 192 characters, and this text has 900000");
    // With exactly 192 characters the count passes, but in the 5x8 font the text is 959 pixels
    // wide, over 192, so it fails with 422 instead.
    std::tie(status, answer) = Post("/api/stamp", {{"text", std::string(192, 'W')}, {"font", "5x8"}});
    EXPECT_EQ(status, 422);
    EXPECT_EQ(answer["error"], "a stamp is at most 192 pixels wide, and this text is 959 in this font");
    // Thirty-eight of the same letter fit within the width.
    std::tie(status, answer) = Post("/api/stamp", {{"text", std::string(38, 'W')}, {"font", "5x8"}});
    EXPECT_EQ(status, 200) << answer;

    const std::string before = ReadFile(work("w.toml"));
    // A text holding NUL and a text holding \x01 are each refused on save.
    for (const std::string& held : {std::string("a\0b", 3), std::string("a\x01b")}) {
        std::tie(status, answer) = Post("/api/save", {{"show", {{"items", {{{"kind", "text"}, {"source", held}}}}}}});
        EXPECT_EQ(status, 400);
        // The same text, without its first character, is given to gtbmake on its command line.
        const RunResult typed = Run({kMaker, "-text", held.substr(1), "-q"});
        EXPECT_EQ(answer["error"].get<std::string>().substr(0, 44), "item 1: the text holds the control character");
        // Only the \x01 case is compared, since a command-line argument can't hold a NUL. Dropping
        // the first 8 characters, "item 1: ", and putting "gtbmake: " in front gives the command
        // line's own error.
        if (held[1] == '\x01') {  // a command line holds no NUL
            EXPECT_EQ("gtbmake: " + answer["error"].get<std::string>().substr(8) + "\n", typed.err);
        }
    }
    // The show on disk is unchanged after both refusals.
    EXPECT_EQ(ReadFile(work("w.toml")), before);
}

TEST_F(StudioTest, StartsANewShowUnderAFreeNameAndRefusesABrokenOne) {
    // With show.toml already taken, a studio started without a show picks show-2.toml, which does
    // not yet exist, and saving writes it while show.toml is left alone.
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
    // Each start fails with exit status 1 and a single line: an unknown key reported with its line
    // number, a folder that isn't there, or two shows named at once.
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

// A studio that was killed leaves its temporary folder, uploads and all;
// the next studio of the same user removes it, and nothing else.
TEST_F(StudioTest, RemovesTheTemporaryFoldersKilledStudiosLeft) {
    // Makes a folder under tmp holding an upload. An old folder has both its access and
    // modification times set 600 seconds back.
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
    // An exclusive lock is held on the running folder, and the next line requires it to succeed.
    // With it, that folder is kept though it is old.
    const int running = open((dir / "tmp/gtbstudio-running").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(flock(running, LOCK_EX), 0);
    Open();
    // Only the killed folder is removed: the starting one is recent, the running one is locked,
    // and other-program's does not carry the studio's name.
    std::vector<std::string> left = FilesIn(dir / "tmp");
    EXPECT_EQ(std::count(left.begin(), left.end(), "gtbstudio-killed"), 0);
    for (const char* kept : {"gtbstudio-starting", "gtbstudio-running", "other-program"})
        EXPECT_EQ(std::count(left.begin(), left.end(), kept), 1) << kept;
    std::string errors;
    // The studio is stopped before the lock is let go.
    EXPECT_EQ(studio->Stop(SIGTERM, errors), 0);
    close(running);
    // After the stop the studio's own folder is gone too, and the three kept folders are all that
    // remain.
    EXPECT_EQ(FilesIn(dir / "tmp"), (std::vector<std::string>{"gtbstudio-running", "gtbstudio-starting",
                                                               "other-program"}));
}

}  // namespace
