// gtbstudio: a local web page to tune, draw, compose and watch a show for
// the Glowtab display. Serves the page and its API on 127.0.0.1 to whoever
// holds the token in the address it prints, until Ctrl-C.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "command_line/command_line.h"
#include "fonts/fonts.h"
#include "hexadecimal/hexadecimal.h"
#include "paths/paths.h"
#include "render/render.h"
#include "show/show.h"
#include "studio/studio_server.h"
#include "version.h"

extern char** environ;

namespace {

const char kProgram[] = "gtbstudio";

void Usage() {
    std::cout << "Usage: gtbstudio [-no-browser] [SHOW.toml]\n"
                 "Opens the studio, a web page on this machine to tune pictures and texts for the\n"
                 "Glowtab display, draw, and compose, play, save and build a show. SHOW.toml is\n"
                 "read when it is there and saved there; without it, a new show is saved as\n"
                 "show.toml (or show-2.toml ...) in this folder. The studio answers on\n"
                 "127.0.0.1 only, to the address it prints, until Ctrl-C.\n"
                 "  -no-browser   print the address only; do not open a web browser\n"
                 "  -h            show this help\n"
                 "gtbstudio " XBM2GTB_VERSION "\n";
}

// 128 random bits, in hexadecimal.
bool MakeToken(std::string& token) {
    std::string bytes(16, '\0');
    if (getrandom(&bytes[0], bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        return false;
    token = Hexadecimal(bytes);
    return true;
}

bool Exists(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

// The show named, or a new one under a name not yet taken here.
std::string ShowPath(const std::vector<std::string>& operands) {
    if (!operands.empty())
        return operands[0];
    for (int number = 1;; ++number) {
        const std::string path = number == 1 ? "show.toml" : "show-" + std::to_string(number) + ".toml";
        if (!Exists(path))
            return path;
    }
}

bool LoadShow(const std::string& path, Show& show, std::string& error) {
    if (Exists(path))
        return ReadShow(path, show, error);
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    if (Exists(folder))
        return true;  // a new show, saved there
    error = "can't save a show in " + folder + ": " + std::strerror(ENOENT);
    return false;
}

// Installed, the page is in share/xbm2gtb/studio beside bin/; in the build
// tree, in studio-page beside the program.
std::string PageFolder() {
    const std::string folder = ProgramFolder();
    const std::string installed = folder + "../share/xbm2gtb/studio";
    return Exists(installed + "/index.html") ? installed : folder + "studio-page";
}

// The browser gets the address from a file only this user can read, not
// on its command line, where every user of the machine could see the token.
void OpenBrowser(const std::string& address, const std::string& privateFolder) {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        return;
    const std::string page = privateFolder + "/open.html";
    {
        std::ofstream file(page);
        file << "<!DOCTYPE html><meta charset=\"utf-8\"><meta http-equiv=\"refresh\" content=\"0;url=" << address
             << "\"><title>gtbstudio</title><a href=\"" << address << "\">Open the studio</a>\n";
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", O_RDWR, 0);
    std::string program = "xdg-open", file = page;
    char* arguments[] = {program.data(), file.data(), nullptr};
    pid_t child;
    if (posix_spawnp(&child, "xdg-open", &actions, nullptr, arguments, environ) == 0)
        std::thread([child] { waitpid(child, nullptr, 0); }).detach();
    posix_spawn_file_actions_destroy(&actions);
}

// The signals that end a program end the server instead, which finishes
// what it is doing first: a save or a build in progress completes.
sigset_t StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&signals, signal);
    return signals;
}

int Run(const std::string& showPath, bool openBrowser) {
    Show show;
    std::string error, token;
    if (!LoadShow(showPath, show, error))
        return Complain(kProgram, error), 1;
    if (!MakeToken(token))
        return Complain(kProgram, std::string("can't make a secret token: ") + std::strerror(errno)), 1;
    // The studio sets texts all the while it runs: its fonts unpacked once.
    FontShelf::Shared().UnpackEveryFont();
    StudioServer server({showPath, PageFolder(), token}, show);
    // Listening for the signals from the start: one that comes while the
    // studio starts stops it before it serves.
    const sigset_t signals = StopSignals();
    std::thread stopper([&server, signals] {
        int signal = 0;
        sigwait(&signals, &signal);
        server.Stop();
    });
    const auto stopListening = [&] {
        pthread_kill(stopper.native_handle(), SIGTERM);  // when the server stopped by itself, or never started
        stopper.join();
    };
    if (!server.Start(error)) {
        stopListening();
        return Complain(kProgram, error), 1;
    }
    if (server.shared())
        Complain(kProgram, "note: another studio has " + showPath + " open; a Save in one is refused once the other "
                           "has saved, and says so");
    const std::string address = "http://" + server.host() + "/#" + token;
    std::cout << "The studio for " << showPath << " is at\n  " << address
              << "\nOpen it in a web browser on this machine; Ctrl-C stops the studio." << std::endl;
    if (openBrowser)
        OpenBrowser(address, server.temporaryFolder());
    server.Serve();
    stopListening();
    server.FinishWrites();
    if (server.Busy()) {
        // A long render goes on in a worker; nothing of it is wanted, and
        // waiting for it would keep the user waiting.
        server.RemoveTemporaryFolder();
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    namespace po = boost::program_options;
    po::options_description options;
    options.add_options()("no-browser", po::bool_switch());
    CommandLine line;
    if (const CommandLineOutcome outcome = ReadCommandLineOrStop(argc, argv, kProgram, options, Usage, line);
        outcome != CommandLineOutcome::kRun)
        return ExitStatusOf(outcome);
    if (line.operands.size() > 1)
        return Complain(kProgram, "one show at a time (gtbstudio -h shows the usage)"), 1;
    std::signal(SIGPIPE, SIG_IGN);
    const sigset_t signals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before any thread starts, so that all inherit it
    if (!StartRendering(argv[0]))
        return Complain(kProgram, "can't start libvips"), 1;
    const int status = Run(ShowPath(line.operands), !line.options["no-browser"].as<bool>());
    StopRendering();
    return status;
}
