#include "studio_process.h"

#include <csignal>
#include <cstdlib>
#include <regex>

#include <poll.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include "run_program.h"

namespace {

// Waits once and reads once, at most 4096 bytes, so callers loop; a timeout, an error and end of
// file all give "".
std::string ReadAvailable(int fd, int timeoutMs) {
    pollfd wait = {fd, POLLIN, 0};
    if (poll(&wait, 1, timeoutMs) <= 0)
        return "";
    char buffer[4096];
    const ssize_t count = read(fd, buffer, sizeof buffer);
    return count > 0 ? std::string(buffer, static_cast<std::size_t>(count)) : "";
}

}  // namespace

StudioProcess::StudioProcess(const std::string& program, const std::vector<std::string>& args,
                             const std::string& folder, const std::string& temporary, bool unprivileged) {
    // Privileges are dropped only when the test really runs as root; otherwise unprivileged has no
    // effect.
    const bool asNobody = unprivileged && geteuid() == 0;
    if (asNobody)
        copy_ = std::make_unique<ReachableCopy>(program, std::vector<std::string>{"studio-page"});
    const std::string run = asNobody ? copy_->path() : program;
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        closefrom(STDERR_FILENO + 1);
        const uid_t kNobody = 65534;
        // Groups go before the user id, since once setuid has dropped root the child can no longer
        // change its groups.
        if (chdir(folder.c_str()) != 0 ||
            (asNobody && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)))
            _exit(127);
        setenv("TMPDIR", temporary.c_str(), 1);
        std::vector<std::string> command = WrapperWords();
        command.push_back(run);
        command.insert(command.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& word : command)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // Without closing these write ends in the parent, the pipes would never reach end of file
    // after the child exits.
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
    const std::regex address(R"(http://(127\.\d+\.\d+\.\d+):(\d+)/#([0-9a-f]+))");
    std::smatch match;
    // The pattern is matched against all output so far, so an address split across two reads is
    // still found; this is at most 300 rounds of up to 100 ms.
    for (int waited = 0; waited < 300 && !std::regex_search(output_, match, address); ++waited) {
        const std::string more = ReadAvailable(out_, 100);
        output_ += more;
        int status;
        // A child that exited is reaped here, leaving pid_ at -1 so running() is false.
        if (more.empty() && waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
    }
    if (!match.empty()) {
        address_ = match[1].str();
        port_ = std::stoi(match[2].str());
        token_ = match[3].str();
    }
}

StudioProcess::~StudioProcess() {
    std::string ignored;
    Stop(SIGKILL, ignored);
    if (out_ >= 0)
        close(out_);
    if (err_ >= 0)
        close(err_);
}

int StudioProcess::Stop(int signal, std::string& errors) {
    if (pid_ <= 0)
        return -1;
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    // The child is already reaped, so a zero timeout is enough to drain what is left in the pipe.
    for (std::string more; !(more = ReadAvailable(err_, 0)).empty();)
        errors += more;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
