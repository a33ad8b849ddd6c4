// Runs a program in a child process and captures what it prints, for the
// end-to-end tests.
#ifndef XBM2GTB_TESTS_RUN_PROGRAM_H
#define XBM2GTB_TESTS_RUN_PROGRAM_H

#include <map>
#include <string>
#include <vector>

#include <boost/noncopyable.hpp>

struct RunResult {
    int exitStatus = -1;  // -1 when the program did not exit normally
    std::string out;
    std::string err;
};

struct RunOptions {
    std::string workDir = ".";
    long fileSizeLimit = -1;  // bytes; writes past it fail with EFBIG
    unsigned timeoutSeconds = 0;  // the program is killed after this; 0: never
    long addressSpaceLimit = -1;  // bytes; larger allocations fail
    bool unprivileged = false;  // when run as root, the program runs as "nobody"
    std::string input;  // what the program reads on standard input
    bool errorToTerminal = false;   // standard error is a (raw) terminal, read into `err`
    bool outputToTerminal = false;  // standard output is one, of this size, read into `out`
    int terminalColumns = 80;
    int terminalRows = 30;
    std::vector<std::pair<std::string, std::string>> environment;  // set for the program alone
};

// `args` holds the program path first, as argv[0]. When the environment
// variable XBM2GTB_TEST_WRAPPER is set, its words run first, so that the
// same tests can run the program under valgrind.
RunResult RunProgram(const std::vector<std::string>& args,
                     const RunOptions& options = RunOptions());

std::vector<std::string> WrapperWords();

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);

// The names in a folder, sorted: shows any file a program left behind.
std::vector<std::string> FilesIn(const std::string& folder);

// Every name in the folder, hidden ones too, with what it holds ("(folder)"
// for a folder): a picture of the folder to compare after a run.
using Contents = std::map<std::string, std::string>;
Contents ContentsOf(const std::string& folder);

// A copy of a program in a folder every user may read, for running it as
// "nobody" while the build is somewhere only root may enter (under /root).
class ReachableCopy : private boost::noncopyable {
public:
    // `folders` beside the program are copied along (a program's page, say).
    explicit ReachableCopy(const std::string& program, const std::vector<std::string>& folders = {});
    ~ReachableCopy();

    const std::string& path() const { return path_; }

private:
    std::string folder_;
    std::string path_;
};

// Turns on the kernel's protection of symbolic links in shared folders
// (fs.protected_symlinks), where the tests may, and says whether it is on.
// It is Debian's default, so it is left on: turning it off again could
// pull it from under a test running beside.
bool ProtectSymlinks();

// Makes `folder` shared as /tmp is (sticky, writable by all) and plants in
// it a link `name` to `target`, owned by a user who is neither root nor
// "nobody": what another user of the machine could leave there.
void PlantLinkInSharedFolder(const std::string& folder, const std::string& name,
                             const std::string& target);

// A fresh, empty folder, removed with everything in it at destruction.
class ScratchDir : private boost::noncopyable {
public:
    ScratchDir();
    ~ScratchDir();

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

#endif
