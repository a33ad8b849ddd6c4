/*
 * Starts a program under test in a child process with its standard streams rewired and its limits
 * and identity set, and collects what it prints. RunProgram makes three pipes, or pseudo-terminals
 * for the outputs, and forks the child. RunChild sets the child up and replaces it with the
 * program. A second child made by FeedInput writes the input, while this process reads both
 * outputs in Drain until each ends, then reaps both children. The other helpers read, write and
 * list files, make temporary folders that remove themselves, and prepare shared folders with
 * planted links.
 */
#include "run_program.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Pipes rather than files carry the output, so that a file-size limit set
// for the program does not also stop it from reporting.
struct Pipe {
    // For standard input the program gets the read end and the feeder the write end; for output
    // the program gets the write end and Drain reads the other.
    int read = -1;
    int write = -1;
};

// pipe() puts the read end in fds[0] and the write end in fds[1], the same order as Pipe's fields.
Pipe MakePipe() {
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    return {fds[0], fds[1]};
}

// A pseudo-terminal as a pipe: the program writes to its terminal end, the
// test reads the other. Raw, so that what arrives is what was written.
Pipe MakeTerminal(const RunOptions& options) {
    int master = -1, slave = -1;
    termios raw;
    // winsize lists rows before columns, so terminalRows becomes the height the program reads from
    // its terminal; the two pixel fields stay 0.
    winsize size = {static_cast<unsigned short>(options.terminalRows),
                    static_cast<unsigned short>(options.terminalColumns), 0, 0};
    // The terminal settings are read and changed on the slave end, the one the program is given.
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0 || tcgetattr(slave, &raw) != 0)
        throw std::runtime_error("openpty failed");
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    // The master is returned as the read end and the slave as the write end, so isatty holds for
    // the program's stream while Drain reads the master like a pipe.
    return {master, slave};
}

// Nobody's ids, for checking what a user without root's rights meets.
const uid_t kNobody = 65534;

// Runs only in the forked child and never returns: it either becomes the program or exits with
// 127, so a failed chdir, identity change or exec reaches the parent as exit status 127.
[[noreturn]] void RunChild(const std::vector<std::string>& args,
                           const RunOptions& options, Pipe in, Pipe out, Pipe err) {
    dup2(in.read, STDIN_FILENO);
    dup2(out.write, STDOUT_FILENO);
    dup2(err.write, STDERR_FILENO);
    // After the duplication onto 0, 1 and 2 the originals are closed; an in.write left open here
    // would keep the program's own standard input from ever reaching its end.
    for (int fd : {in.read, in.write, out.read, out.write, err.read, err.write})
        close(fd);
    // Closes every other descriptor inherited from the test process, so the program starts with
    // only the three standard streams.
    closefrom(STDERR_FILENO + 1);
    if (chdir(options.workDir.c_str()) != 0)
        _exit(127);
    // The identity changes only when running as root; groups are dropped and the group id set
    // before setuid, because once the user is nobody the process may no longer change them.
    if (options.unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
        _exit(127);
    // Each pair overwrites any inherited variable of that name, and the change reaches only this
    // child and the program it becomes.
    for (const auto& [name, value] : options.environment)
        setenv(name.c_str(), value.c_str(), 1);
    // An ignored SIGXFSZ stays ignored across exec, so it is reset first, giving runs without a
    // file-size limit the default whatever the test process had set.
    signal(SIGXFSZ, SIG_DFL);
    if (options.fileSizeLimit >= 0) {
        // Without SIGXFSZ ignored the kernel would kill the program instead
        // of failing its write.
        signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limits are set alike, so the program cannot raise them; for example 50
        // lets each file it writes reach 50 bytes and no further.
        const rlimit limit = {static_cast<rlim_t>(options.fileSizeLimit),
                              static_cast<rlim_t>(options.fileSizeLimit)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.addressSpaceLimit >= 0) {
        // RLIMIT_AS caps the whole virtual address space in bytes, and with a wrapper it applies
        // to the wrapper process that runs the program.
        const rlimit limit = {static_cast<rlim_t>(options.addressSpaceLimit),
                              static_cast<rlim_t>(options.addressSpaceLimit)};
        setrlimit(RLIMIT_AS, &limit);
    }
    // A zero timeout sets no alarm; when the alarm fires, SIGALRM's default ends the program by a
    // signal, which RunProgram reports as exitStatus -1.
    if (options.timeoutSeconds > 0)
        alarm(options.timeoutSeconds);  // survives the exec, ends a hung program
    // The wrapper's words come first, so with a wrapper argv[0] is the wrapper and the program
    // path becomes one of its arguments.
    std::vector<std::string> command = WrapperWords();
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (const std::string& arg : command)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // execvp searches PATH when argv[0] has no slash and returns only on failure.
    execvp(argv[0], argv.data());
    _exit(127);
}

// Reads both pipes to their ends at once, so that neither fills up and
// blocks the program.
void Drain(int outFd, int errFd, RunResult& result) {
    // poll waits with no timeout for data or a hang-up on either stream; poll skips an entry whose
    // fd has been set negative.
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0)
            throw std::runtime_error("poll failed");
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[65536];
            const ssize_t count = read(fds[i].fd, buffer, sizeof buffer);
            // A read of 0 or an error ends that stream; a pseudo-terminal's master gives EIO
            // rather than 0 once the program's side is closed, and is ended the same way.
            if (count > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(count));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                // The loop ends only when both streams are closed here, which needs every write
                // end, the program's, the feeder's and this process's, to be closed.
                --open;
            }
        }
    }
}

}  // namespace

// Feeds the program's standard input from a child of its own, so that a
// large input cannot fill the pipe while this process reads the output.
pid_t FeedInput(const std::string& input, Pipe in, const Pipe& out, const Pipe& err) {
    // The feeder inherits every descriptor and closes all but the input's write end, so it holds
    // no output end open and cannot keep Drain waiting.
    const pid_t feeder = fork();
    if (feeder < 0)
        throw std::runtime_error("fork failed");
    if (feeder == 0) {
        for (int fd : {in.read, out.read, out.write, err.read, err.write})
            close(fd);
        signal(SIGPIPE, SIG_IGN);  // a program may stop reading early
        // A short write resumes where it stopped; a failed write, such as EPIPE after the program
        // closed its input, ends the feeding. Empty input writes nothing, and the exit gives the
        // program end of file.
        for (std::size_t done = 0; done < input.size();) {
            const ssize_t count = write(in.write, input.data() + done, input.size() - done);
            if (count <= 0)
                break;
            done += static_cast<std::size_t>(count);
        }
        // _exit skips the atexit handlers and stream flushing that this forked copy of the test
        // process would otherwise run.
        _exit(0);
    }
    return feeder;
}

// mkdtemp fills in the XXXXXX in place and creates the folder with mode 0700, which is why the
// folder and the copied program are then opened to 0755.
ReachableCopy::ReachableCopy(const std::string& program, const std::vector<std::string>& folders) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "xbm2gtb-program-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    // Only the program's file name is kept, so the copy lies directly in the new folder.
    path_ = folder_ + "/" + fs::path(program).filename().string();
    fs::copy_file(program, path_);
    for (const std::string& path : {folder_, path_})
        fs::permissions(path, fs::perms(0755));
    // Each folder is taken relative to the program's own folder and copied whole; only its top
    // level is then set to 0755.
    for (const std::string& folder : folders) {
        const fs::path from = fs::path(program).parent_path() / folder;
        fs::copy(from, folder_ + "/" + folder, fs::copy_options::recursive);
        fs::permissions(folder_ + "/" + folder, fs::perms(0755));
    }
}

// The error_code form keeps a failed removal from throwing out of the destructor.
ReachableCopy::~ReachableCopy() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

RunResult RunProgram(const std::vector<std::string>& programArgs, const RunOptions& options) {
    std::vector<std::string> args = programArgs;
    std::unique_ptr<ReachableCopy> copy;
    // A copy is made only for a root run that drops to nobody; the unique_ptr keeps it until the
    // function returns, after the program has ended.
    if (options.unprivileged && geteuid() == 0) {
        copy.reset(new ReachableCopy(args[0]));
        args[0] = copy->path();
    }
    // All three are made before the fork, so the program's child and later the feeder inherit
    // them.
    const Pipe in = MakePipe();
    const Pipe out = options.outputToTerminal ? MakeTerminal(options) : MakePipe();
    const Pipe err = options.errorToTerminal ? MakeTerminal(options) : MakePipe();
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0)
        RunChild(args, options, in, out, err);

    // The feeder is forked after the program's child, so it inherits the same descriptors and
    // closes its own copies.
    const pid_t feeder = FeedInput(options.input, in, out, err);
    // The parent closes every end it does not read; its own copies of out.write and err.write
    // would otherwise keep Drain from ever seeing an end.
    close(in.read);
    close(in.write);
    close(out.write);
    close(err.write);
    RunResult result;
    Drain(out.read, err.read, result);
    int status = 0;
    // The feeder is reaped first and the second waitpid overwrites status, so the result is the
    // program's: exit(3) gives 3, a kill by the alarm gives -1.
    waitpid(feeder, &status, 0);
    waitpid(child, &status, 0);
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Splits the variable on whitespace with no quoting, so "valgrind --leak-check=full" gives two
// words and an unset or blank variable none.
std::vector<std::string> WrapperWords() {
    std::vector<std::string> words;
    const char* wrapper = std::getenv("XBM2GTB_TEST_WRAPPER");
    std::istringstream stream(wrapper == nullptr ? "" : wrapper);
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string rather than an
// error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Replaces the file's content with exactly these bytes; a failure to open it is not reported.
void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// directory_iterator leaves out . and .. but keeps hidden names; the byte-wise sort puts names
// starting with '.' before digits, and a missing folder throws.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

Contents ContentsOf(const std::string& folder) {
    Contents contents;
    for (const std::string& name : FilesIn(folder)) {
        const std::string path = folder + "/" + name;
        // is_directory follows links, so a link to a folder shows as "(folder)" and any other link
        // by its target's content.
        contents[name] = std::filesystem::is_directory(path) ? "(folder)" : ReadFile(path);
    }
    return contents;
}

// symlink_status does not follow links, so a dangling link still counts as existing.
bool FileExists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::symlink_status(path, ignored).type() !=
           std::filesystem::file_type::not_found;
}

// Made by mkdtemp as ReachableCopy's folder is, so its name is unique and its mode 0700.
ScratchDir::ScratchDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "xbm2gtb-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

namespace {
const char kProtectedSymlinks[] = "/proc/sys/fs/protected_symlinks";
}

// Writes 1 only when the setting reads 0, and never writes 0. The second read decides: a setting
// that cannot be read, or a write refused without root, gives false.
bool ProtectSymlinks() {
    if (ReadFile(kProtectedSymlinks).compare(0, 1, "0") == 0)
        std::ofstream(kProtectedSymlinks) << "1\n";
    return ReadFile(kProtectedSymlinks).compare(0, 1, "1") == 0;
}

void PlantLinkInSharedFolder(const std::string& folder, const std::string& name,
                             const std::string& target) {
    const uid_t kAnotherUser = 1;  // "daemon" on Debian
    // The mode 01777 is that of /tmp: anyone may create entries, but only an entry's owner may
    // remove it.
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms(01777));
    const std::string link = folder + "/" + name;
    // create_symlink fails if the name already exists; the link is made by this process, then
    // given to the other user.
    std::filesystem::create_symlink(target, link);
    // lchown changes the link itself, not its target, and only root may give a file to another
    // user.
    if (lchown(link.c_str(), kAnotherUser, kAnotherUser) != 0)
        throw std::runtime_error("lchown failed: the tests must run as root to plant the link");
}
