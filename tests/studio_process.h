// gtbstudio running in the background for a test: started in a folder,
// its address read from what it prints, stopped with a signal.
#ifndef XBM2GTB_TESTS_STUDIO_PROCESS_H
#define XBM2GTB_TESTS_STUDIO_PROCESS_H

#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

#include <boost/noncopyable.hpp>

#include "run_program.h"

class StudioProcess : private boost::noncopyable {
public:
    // Runs `program` with `args` in `folder`, with TMPDIR set to
    // `temporary`, and waits for the address it prints (at most 30 s).
    // With `unprivileged`, a test run as root runs the studio as "nobody".
    StudioProcess(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                  const std::string& temporary, bool unprivileged = false);
    ~StudioProcess();  // stops it, if still running

    bool running() const { return pid_ > 0 && port_ > 0; }
    pid_t pid() const { return pid_; }
    int port() const { return port_; }
    const std::string& address() const { return address_; }  // its loopback address: 127.x.y.z
    std::string host() const { return address_ + ":" + std::to_string(port_); }
    const std::string& token() const { return token_; }
    const std::string& output() const { return output_; }

    // Sends `signal` and waits: the exit status, or -1 for a death by a
    // signal. What it wrote to standard error is in `errors`.
    int Stop(int signal, std::string& errors);

private:
    std::unique_ptr<ReachableCopy> copy_;
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    int port_ = -1;
    std::string address_;
    std::string token_;
    std::string output_;
};

#endif
