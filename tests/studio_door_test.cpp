// gtbstudio's door against every local user: floods of bodies and of
// header lines, slow and idle connections, and a stop while clients hold
// on, each with real sockets and the studio's memory read from /proc.
#include <atomic>
#include <csignal>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "program_test.h"
#include "studio_client.h"
#include "studio_process.h"

namespace {

namespace fs = std::filesystem;

const std::string kStudio = GTBSTUDIO_BINARY;
// AddressSanitizer keeps freed memory aside a while (its quarantine), on
// top of what the studio holds.
const std::uint64_t kMostAboveIdleKb = (kSanitized ? 200 : 100) * 1024;

// Sends `head`, then `piece` again and again until the studio stops
// reading or `most` bytes are sent, reading what it answers meanwhile;
// the status of its answer.
int Flood(const std::string& host, const std::string& head, const std::string& piece, std::size_t most) {
    const int fd = ConnectTo(host);
    std::string answer;
    std::size_t sent = 0, offset = 0;  // offset: into the head, then into the piece
    bool inHead = true;
    for (char buffer[1 << 16];;) {
        pollfd wait = {fd, static_cast<short>(POLLIN | (sent < most ? POLLOUT : 0)), 0};
        if (poll(&wait, 1, 60000) <= 0)
            break;
        if ((wait.revents & POLLIN) != 0) {
            const ssize_t count = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (count <= 0)
                break;
            answer.append(buffer, static_cast<std::size_t>(count));
            continue;
        }
        if ((wait.revents & POLLOUT) == 0)
            break;
        const std::string& from = inHead ? head : piece;
        const ssize_t count = send(fd, from.data() + offset, from.size() - offset, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count < 0 && errno != EAGAIN) {
            sent = most;  // the studio stopped reading: its answer is coming
            continue;
        }
        offset += count > 0 ? static_cast<std::size_t>(count) : 0;
        sent += count > 0 ? static_cast<std::size_t>(count) : 0;
        if (offset == from.size()) {
            offset = 0;
            inHead = false;
        }
    }
    close(fd);
    return answer.size() > 12 ? std::atoi(answer.c_str() + 9) : 0;
}

class StudioDoorTest : public ProgramTest {
protected:
    void SetUp() override {
        fs::create_directory(dir / "tmp");
        fs::create_directory(dir / "work");
        WriteFile(dir / "work/w.toml", "[[item]]\npause = 500\n");
        studio = std::make_unique<StudioProcess>(kStudio, std::vector<std::string>{"-no-browser", "w.toml"},
                                                 dir / "work", dir / "tmp");
        ASSERT_TRUE(studio->running()) << studio->output();
        api = std::make_unique<StudioClient>(studio->host(), studio->token());
        ASSERT_EQ(api->Get("/api/show").status, 200);
        idleKb = ResidentKb(studio->pid());
    }

    std::string Host() const { return "Host: " + api->host() + "\r\n"; }

    void ExpectMemoryBounded(const char* after) {
        EXPECT_LE(PeakResidentKb(studio->pid()), idleKb + kMostAboveIdleKb) << after;
        // AddressSanitizer holds freed memory back on purpose, to catch its
        // use after it is freed.
        if (!kSanitized) {
            EXPECT_LE(ResidentKb(studio->pid()), idleKb + 16 * 1024) << after << ": kept afterwards";
        }
    }

    std::unique_ptr<StudioProcess> studio;
    std::unique_ptr<StudioClient> api;
    std::uint64_t idleKb = 0;
};

TEST_F(StudioDoorTest, ReadsNoBodyFromASenderWithoutTheKey) {
    const std::string chunk = "100000\r\n" + std::string(1 << 20, 'x') + "\r\n";
    EXPECT_EQ(Flood(studio->host(), "POST / HTTP/1.1\r\n" + Host() + "Transfer-Encoding: chunked\r\n\r\n", chunk,
                    1500u << 20),
              413);
    EXPECT_EQ(Flood(studio->host(), "POST /api/upload HTTP/1.1\r\n" + Host() + "Transfer-Encoding: chunked\r\n\r\n",
                    chunk, 1500u << 20),
              401);
    EXPECT_EQ(Flood(studio->host(), "POST /api/upload HTTP/1.1\r\n" + Host() + "Content-Length: 1572864000\r\n\r\n",
                    std::string(1 << 20, 'x'), 1500u << 20),
              401);
    ExpectMemoryBounded("bodies without the key");

    // Header lines without end, on two connections at once.
    std::thread other([&] { Flood(studio->host(), "GET / HTTP/1.1\r\n", "X-Flood: yes\r\n", 64u << 20); });
    EXPECT_EQ(Flood(studio->host(), "GET / HTTP/1.1\r\n", "X-Flood: yes\r\n", 64u << 20), 431);
    other.join();
    EXPECT_EQ(Flood(studio->host(), "GET / HTTP/1.1\r\n" + Host() + "X-Long: ", std::string(1 << 16, 'y'), 64u << 20),
              431);
    ExpectMemoryBounded("header floods");
    EXPECT_EQ(api->Get("/api/show").status, 200);
}

// The token's holder is held to the upload limit as the bytes come, in
// chunks as with a stated length.
TEST_F(StudioDoorTest, CutsAnUploadAtItsLimitAsItArrives) {
    const std::string chunk = "100000\r\n" + std::string(1 << 20, 'x') + "\r\n";
    const RequestSignature signature = api->Sign("POST", "/api/upload", "");
    const std::string head = "POST /api/upload HTTP/1.1\r\n" + Host() + "Transfer-Encoding: chunked\r\n" +
                             "X-Studio-Time: " + signature.time + "\r\nX-Studio-Nonce: " + signature.nonce +
                             "\r\nX-Studio-Body: " + signature.bodyDigest +
                             "\r\nX-Studio-Signature: " + signature.signature + "\r\n\r\n";
    EXPECT_EQ(Flood(studio->host(), head, chunk, 1000u << 20), 413);
    ExpectMemoryBounded("a chunked upload of 1000 MB");
    const StudioAnswer stated = api->Upload("/api/upload", "big.png", std::string((64u << 20) + 1, 'x'));
    EXPECT_EQ(stated.status, 413);
    EXPECT_TRUE(stated.signedByStudio);
    EXPECT_EQ(stated.body["error"], "the file is larger than the studio takes (64 MB)");
}

// Idle connections and clients that send a byte now and then cost the
// studio no worker: the user's own request is answered among them, and a
// signal ends the studio whatever they hold.
TEST_F(StudioDoorTest, ACrowdOfSlowClientsNeitherStarvesTheUserNorHoldsTheStudio) {
    std::vector<int> crowd;
    for (int i = 0; i < 600; ++i)
        crowd.push_back(ConnectTo(studio->host()));
    std::vector<int> slow;
    for (int i = 0; i < 50; ++i) {
        slow.push_back(ConnectTo(studio->host()));
        const std::string start = "GET / HTTP/1.1\r\n" + Host();
        send(slow.back(), start.data(), start.size(), MSG_NOSIGNAL);
    }
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        while (!done.load()) {
            for (int fd : slow)
                send(fd, "X", 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the slow clients' own pace
        }
    });
    const StudioAnswer answer = api->Get("/api/show");
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.signedByStudio);

    std::string errors;
    EXPECT_EQ(studio->Stop(SIGTERM, errors), 0);
    EXPECT_EQ(errors, "");
    done.store(true);
    trickle.join();
    for (int fd : crowd)
        close(fd);
    for (int fd : slow)
        close(fd);
    EXPECT_TRUE(FilesIn(dir / "tmp").empty());
}

// 2300 connections held by others, half of them answered (401) and half
// never saying anything, fill the studio's 2000 places: the user's signed
// calls go through all the same, and a save lands.
TEST_F(StudioDoorTest, TheUsersCallsGoThroughWithEveryPlaceTaken) {
    std::vector<int> held;
    const std::string unsigned_ = "GET /api/show HTTP/1.1\r\n" + Host() + "\r\n";
    for (int i = 0; i < 2300; ++i) {
        held.push_back(ConnectTo(studio->host()));
        ASSERT_GE(held.back(), 0) << i;
        if (i % 2 == 0)
            send(held.back(), unsigned_.data(), unsigned_.size(), MSG_NOSIGNAL);
    }
    EXPECT_EQ(api->Get("/api/alive").status, 200);
    const StudioAnswer saved = api->Post("/api/save", {{"show", {{"items", {{{"kind", "pause"}, {"pause", 700}}}}}}});
    EXPECT_EQ(saved.status, 200) << saved.raw;
    EXPECT_TRUE(saved.signedByStudio);
    EXPECT_EQ(ReadFile(dir / "work/w.toml"), "[[item]]\npause = 700\n");
    ExpectMemoryBounded("2300 connections held");
    for (int fd : held)
        close(fd);
}

// Where "localhost" leads (127.0.0.1, [::1]) the studio holds its port, so
// no other program can stand in there; a browser sent there is sent on to
// the studio's own address.
TEST_F(StudioDoorTest, HoldsItsPortWhereLocalhostLeads) {
    const std::string port = std::to_string(studio->port());
    EXPECT_NE(studio->address(), "127.0.0.1");
    for (const std::string& host : {"127.0.0.1:" + port, "[::1]:" + port}) {
        SCOPED_TRACE(host);
        const int fd = ConnectTo(host);
        if (fd < 0 && host[0] == '[')
            continue;  // no IPv6 here, so nobody stands in there either
        ASSERT_GE(fd, 0);
        close(fd);
        const std::string answer = Exchange(host, "GET / HTTP/1.1\r\nHost: localhost:" + port + "\r\n\r\n");
        EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 307");
        EXPECT_NE(answer.find("\r\nLocation: http://" + studio->host() + "/\r\n"), std::string::npos) << answer;
        EXPECT_EQ(Exchange(host, "GET /api/show HTTP/1.1\r\nHost: localhost:" + port + "\r\n\r\n").substr(0, 12),
                  "HTTP/1.1 421");
    }
    // A second program can't take the port at those addresses.
    const int other = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(static_cast<uint16_t>(studio->port()));
    address.sin6_addr = in6addr_loopback;
    const int reuse = 1;
    setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    if (other >= 0 && bind(other, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        EXPECT_EQ(errno, EADDRINUSE);
    } else if (other >= 0) {
        EXPECT_NE(listen(other, 1), 0) << "another program listens on [::1] at the studio's port";
    }
    close(other);
}

// A studio whose port is taken on [::1] by another program takes another.
TEST(StudioStandInTest, TakesAnotherPortWhereAStandInListens) {
    ScratchDir scratch;
    std::filesystem::create_directory(scratch / "tmp");
    // Every port from here on is taken on [::1], so the studio's first
    // free one meets a stand-in there, likely as not.
    std::vector<int> standIns;
    for (int i = 0; i < 200; ++i) {
        const int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0) {
            if (fd >= 0)
                close(fd);
            GTEST_SKIP() << "no IPv6 loopback here";
        }
        standIns.push_back(fd);
    }
    StudioProcess studio(kStudio, {"-no-browser"}, scratch.path(), scratch / "tmp");
    ASSERT_TRUE(studio.running()) << studio.output();
    for (int fd : standIns) {
        sockaddr_in6 address{};
        socklen_t size = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        EXPECT_NE(ntohs(address.sin6_port), studio.port());
        close(fd);
    }
}

// Where the studio keeps its lock, another user's folder or a named pipe
// is refused at once, in one line: nothing there is waited on.
TEST(StudioLockTest, RefusesALockFolderOrALockThatIsNotTheUsers) {
    ScratchDir scratch;
    std::filesystem::create_directory(scratch / "tmp");
    std::filesystem::create_directory(scratch / "work");
    WriteFile(scratch / "work/w.toml", "[[item]]\npause = 500\n");
    const std::string locks = scratch / "tmp/gtbstudio-locks-" + std::to_string(geteuid());
    std::filesystem::create_directory(locks);
    chmod(locks.c_str(), 0777);
    RunOptions options;
    options.workDir = scratch / "work";
    options.timeoutSeconds = 20;
    const std::vector<std::string> args = {"/usr/bin/env", "-u", "XDG_RUNTIME_DIR", "TMPDIR=" + (scratch / "tmp"),
                                           kStudio, "-no-browser", "w.toml"};
    RunResult result = RunProgram(args, options);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "gtbstudio: " + locks + " is not a folder of this user's alone (owner " +
                              std::to_string(geteuid()) + ", mode 0777), and the studio keeps its locks there; "
                              "remove it\n");

    chmod(locks.c_str(), 0700);
    char* full = realpath((scratch / "work").c_str(), nullptr);
    const std::string lock = locks + "/show-" + Sha256Hex(std::string(full) + "/w.toml").substr(0, 32) + ".lock";
    std::free(full);
    ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
    result = RunProgram(args, options);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "gtbstudio: the studio's lock " + lock + " is no lock of this user's (Is a named pipe, not a "
                          "regular file); remove it\n");
}

}  // namespace
