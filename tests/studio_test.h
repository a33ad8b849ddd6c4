// The fixture of the tests of gtbstudio's server as a built program: a
// show with a picture and an animation, the studio started on it, and a
// client that signs as the page does.
#ifndef XBM2GTB_TESTS_STUDIO_TEST_H
#define XBM2GTB_TESTS_STUDIO_TEST_H

#include <csignal>
#include <ctime>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "picture_files.h"
#include "program_test.h"
#include "studio_client.h"
#include "studio_process.h"

namespace fs = std::filesystem;
using nlohmann::json;

// Paths of the built programs, given by the build as macros.
const std::string kStudio = GTBSTUDIO_BINARY;
const std::string kMaker = GTBMAKE_BINARY;

// Lowercase, high half first: a byte 0xA5 gives "a5"; the frames' "bytes" strings from the studio
// are compared with this form.
inline std::string Hexadecimal(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

// A picture that is the same under no flip or turn.
inline TestPicture Lopsided(int width, int height) {
    // For 120 by 50 this lights x < 40 with y < 25, x > 60 with y > 37, and column 118.
    return TwoColour(width, height, [=](int x, int y) {
        return (x < width / 3 && y < height / 2) || (x > width / 2 && y > (3 * height) / 4) || x == width - 2;
    });
}

class StudioTest : public ProgramTest {
protected:
    // Every test starts from grey.png at 120 by 50 and a three-frame 48 by 16 spin.gif with delays
    // 14, 21 and 28; frame i lights columns 10i to 10i+6 above row 5+3i. Tests that need another
    // w.toml write it before Open.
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

    // A second Open destroys the studio already running, which kills it; a failed start ends only
    // this helper, not the test.
    void Open(const std::vector<std::string>& args = {"-no-browser", "w.toml"}) {
        studio = std::make_unique<StudioProcess>(kStudio, args, dir / "work", dir / "tmp");
        ASSERT_TRUE(studio->running()) << studio->output();
        api = std::make_unique<StudioClient>(studio->host(), studio->token());
    }

    // A signed call; the answer must carry the studio's signature.
    std::pair<int, json> Post(const std::string& path, const json& body) {
        // A missing signature is recorded as a failure, but the answer is still returned.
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
        // In "HTTP/1.1 200 OK" the code starts at offset 9; an answer of 12 bytes or fewer gives
        // 0.
        return answer.size() > 12 ? std::atoi(answer.c_str() + 9) : 0;
    }

    // The display files of one gtbmake run, in order, in hexadecimal.
    std::vector<std::string> GtbmakeFiles(std::vector<std::string> args) {
        // gtbmake runs in work but writes to ../made/, so its files land in an empty made folder,
        // removed afterwards so the next call starts empty.
        fs::create_directory(dir / "made");
        args.insert(args.begin(), kMaker);
        args.insert(args.end(), {"-o", "../made/", "-q"});
        RunOptions options;
        options.workDir = dir / "work";
        const RunResult result = RunProgram(args, options);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        std::vector<std::string> files;
        // Hidden names are skipped, and files come in the order FilesIn gives.
        for (const std::string& name : FilesIn(dir / "made")) {
            if (name[0] != '.')
                files.push_back(Hexadecimal(ReadFile(dir / ("made/" + name))));
        }
        fs::remove_all(dir / "made");
        return files;
    }

    // One hexadecimal string per frame, in frame order, for comparison with GtbmakeFiles.
    static std::vector<std::string> BytesOf(const json& answer) {
        std::vector<std::string> bytes;
        for (const auto& frame : answer["frames"])
            bytes.push_back(frame["bytes"].get<std::string>());
        return bytes;
    }

    std::unique_ptr<StudioProcess> studio;
    std::unique_ptr<StudioClient> api;
};

#endif
