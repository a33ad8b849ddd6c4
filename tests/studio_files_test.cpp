// What gtbstudio writes: uploads beside the show, the show file (only what
// reads back, never over an edit on disk, never through another user's
// link) and the show's files, as gtbmake -show writes them.
#include "studio_test.h"

namespace {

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
              json({{"error", "notes.txt is not a picture or video the studio reads (PNG, JPEG, GIF, WebP, TIFF, PNM, "
                         "SVG, BMP or XBM; MP4, MOV, MKV, WebM or AVI)"}}));
    EXPECT_EQ(send("huge.pbm", "P4\n100000 100000\n").second["error"],
              "huge.pbm: the picture is 100000 x 100000 pixels, over the limit of 100 million pixels a frame")
        << "named as the person gave it";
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
    EXPECT_EQ(answer["saved"], "w.toml");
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

// A video clip uploads as an animation; its part and rate come from the
// options, and a picture refuses them; the table says which are a video's.
TEST_F(StudioTest, TakesAVideoClipWithItsPartAndRate) {
    const RunResult made = RunProgram({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                       "color=white:s=48x16:r=10:d=1[a];color=black:s=48x16:r=10:d=1[b];[a][b]concat=n=2:v=1",
                                       "-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p", work("cut.mp4")});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    Open();
    const auto [status, answer] = Upload("Holiday Clip.MP4", ReadFile(work("cut.mp4")));
    ASSERT_EQ(status, 200) << answer.dump();
    EXPECT_EQ(answer, json({{"source", "w-pictures/holiday-clip.mp4"}, {"kind", "animation"}}));
    const json item = {{"kind", "animation"},
                       {"source", answer["source"]},
                       {"options", {{"ink", "dark"}, {"start", "0.5"}, {"duration", "1"}}}};
    const auto [rendered, frames] = Post("/api/render", {{"item", item}});
    ASSERT_EQ(rendered, 200) << frames.dump();
    ASSERT_EQ(frames["frames"].size(), 2u);
    EXPECT_EQ(frames["frames"][0]["delay"], 500);
    EXPECT_EQ(frames["frames"][1]["delay"], 500);
    EXPECT_EQ(frames["frames"][1]["rows"][0], std::string(48, '1'));
    const json still = {{"kind", "picture"}, {"source", "grey.png"}, {"options", {{"start", "1"}}}};
    EXPECT_EQ(Post("/api/render", {{"item", still}}).second["error"],
              "item 1: -fps, -start and -duration take part of a video, and grey.png is a picture");
    std::set<std::string> videoOnly;
    const auto [listed, table] = Get("/api/options");
    ASSERT_EQ(listed, 200) << table.dump();
    for (const json& option : table["options"])
        if (option.value("videoOnly", false))
            videoOnly.insert(option["name"].get<std::string>());
    EXPECT_EQ(videoOnly, (std::set<std::string>{"fps", "start", "duration"}));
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

// A build or an upload's reading that the page asks to stop (here before
// its request even comes) is refused and leaves nothing behind.
TEST_F(StudioTest, StopsABuildOrAnUploadAsAskedLeavingNothing) {
    Open();
    const json show = Get("/api/show").second["show"];
    const auto sendAs = [&](const std::string& task, const std::string& target, const std::string& body,
                            const std::string& type, const std::string& fileName = "") {
        std::map<std::string, std::string> fields = {{"Content-Type", type}, {"X-Task", task}};
        if (!fileName.empty())
            fields["X-File-Name"] = fileName;
        const StudioAnswer answer = api->Send("POST", target, body, fields);
        EXPECT_TRUE(answer.signedByStudio);
        return std::make_pair(answer.status, answer.body);
    };
    ASSERT_EQ(Post("/api/task/stop", {{"task", "0000000011111111"}}).first, 200);
    auto [status, answer] = sendAs("0000000011111111", "/api/build", json({{"show", show}}).dump(), "application/json");
    EXPECT_EQ(status, 409);
    EXPECT_EQ(answer["error"], "stopped as asked");
    EXPECT_FALSE(FileExists(work("w")));

    ASSERT_EQ(Post("/api/task/stop", {{"task", "0000000022222222"}}).first, 200);
    std::tie(status, answer) = sendAs("0000000022222222", "/api/upload", ReadFile(work("spin.gif")),
                                      "application/octet-stream", "spin.gif");
    EXPECT_EQ(status, 409);
    EXPECT_EQ(Post("/api/task", {{"task", "0000000022222222"}}).second, json({{"running", false}}));
    EXPECT_EQ(Upload("spin.gif", ReadFile(work("spin.gif"))).second["source"], "w-pictures/spin.gif")
        << "the stopped upload's file is gone";

    // A wish to stop is taken once: the same task name builds next time.
    std::tie(status, answer) = sendAs("0000000011111111", "/api/build", json({{"show", show}}).dump(), "application/json");
    EXPECT_EQ(status, 200) << answer.dump();
    // A request that fails with nobody asking it to stop says its own reason.
    json astray = show;
    astray["output"] = "../elsewhere";
    std::tie(status, answer) = sendAs("0000000011111111", "/api/build", json({{"show", astray}}).dump(),
                                      "application/json");
    EXPECT_EQ(status, 400) << answer.dump();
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
    ASSERT_EQ(Post("/api/save", {{"show", show}}).first, 200) << "a save over the studio's own save";
    WriteFile(work("w.toml"), "[[item]]\npause = 700\n");  // edited by hand meanwhile
    auto [status, answer] = Post("/api/save", {{"show", show}, {"overwrite", false}});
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

    // Two tabs: each saves with the version its show came from; the
    // second's save after the first's is refused, whatever the studio saw.
    const std::string first = Get("/api/show").second["version"];
    EXPECT_EQ(first.size(), 64u);
    const json mine = {{"items", {{{"kind", "pause"}, {"pause", 600}}}}};
    std::tie(status, answer) = Post("/api/save", {{"show", mine}, {"version", first}});
    ASSERT_EQ(status, 200) << answer;
    const std::string after = answer["version"];
    const json other = {{"items", {{{"kind", "pause"}, {"pause", 800}}}}};
    std::tie(status, answer) = Post("/api/save", {{"show", other}, {"version", first}});
    EXPECT_EQ(status, 409) << answer;
    EXPECT_EQ(ReadFile(work("w.toml")), "[[item]]\npause = 600\n");
    EXPECT_EQ(Post("/api/save", {{"show", other}, {"version", after}}).first, 200);
    EXPECT_EQ(ReadFile(work("w.toml")), "[[item]]\npause = 800\n");

    // A second studio on the same show says so.
    StudioProcess second(kStudio, {"-no-browser", "w.toml"}, dir / "work", dir / "tmp");
    ASSERT_TRUE(second.running());
    std::string errors;
    EXPECT_EQ(second.Stop(SIGTERM, errors), 0);
    EXPECT_EQ(errors, "gtbstudio: note: another studio has w.toml open; a Save in one is refused once the other has "
                      "saved, and says so\n");
}

// A show that names a picture no longer on disk is not saved: its next
// build would fail.
TEST_F(StudioTest, RefusesToSaveAShowWhosePictureIsGone) {
    SaveWithVips(TestPicture(30, 10, kWhite), work("gone.png"));
    WriteFile(work("w.toml"), "[[item]]\npause = 5\n\n[[item]]\npicture = \"gone.png\"\n");
    Open();
    fs::remove(work("gone.png"));
    const json show = Get("/api/show").second["show"];
    const auto [status, answer] = Post("/api/save", {{"show", show}});
    EXPECT_EQ(status, 422);
    EXPECT_EQ(answer["error"], "item 2: its picture gone.png is not on disk any more: put it back, or replace the "
                               "picture");
    EXPECT_EQ(ReadFile(work("w.toml")), "[[item]]\npause = 5\n\n[[item]]\npicture = \"gone.png\"\n");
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

TEST_F(StudioTest, BuildsIntoAnOutputFolderInsideTheShows) {
    Open();
    json show = {{"items", {{{"kind", "pause"}, {"pause", 300}}}}, {"output", "built/window"}};
    // Checked as typed: a folder Build could make, its parent beside the show.
    const json missing = {{"ok", false},
                          {"sentence", "Output: there is no folder built beside the show for built/window to go in; "
                                       "make it first, or name a folder beside the show."}};
    EXPECT_EQ(Post("/api/output", {{"output", "built/window/"}}).second, missing);
    EXPECT_EQ(Post("/api/output", {{"output", "window"}}).second, json({{"ok", true}}));
    fs::create_directory(work("built"));
    EXPECT_EQ(Post("/api/output", {{"output", "built/window"}}).second, json({{"ok", true}}));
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
