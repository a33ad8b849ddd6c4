// How a long run goes, told on a terminal: "decoding frame 120 of 783".
// The steps that take long say what they have done; whoever started the
// run decides whether and where it is shown, and may stop it there.
#ifndef XBM2GTB_PROGRESS_H
#define XBM2GTB_PROGRESS_H

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

class Progress {
public:
    virtual ~Progress() = default;

    // `done` of `all` of what `doing` names ("decoding frame"). False
    // when the run is to stop: the step then ends with kStopped as its
    // reason, leaving nothing behind.
    virtual bool Step(const char* doing, std::size_t done, std::size_t all) = 0;
};

// The reason a run stopped through its Progress gives.
extern const char* const kStopped;

// Nothing is told.
class NoProgress : public Progress {
public:
    bool Step(const char*, std::size_t, std::size_t) override { return true; }
};

// One line, shown only once the run has taken a second, rewritten in place
// at most ten times a second, and cleared at the end, so that a quick run
// shows nothing and a long one leaves nothing behind.
class LineProgress : public Progress {
public:
    using Clock = std::function<double()>;  // seconds from any start
    using Write = std::function<void(const std::string&)>;

    LineProgress(Write write, Clock clock);
    ~LineProgress() override;
    LineProgress(const LineProgress&) = delete;
    LineProgress& operator=(const LineProgress&) = delete;

    bool Step(const char* doing, std::size_t done, std::size_t all) override;
    void Clear();

private:
    Write write_;
    Clock clock_;
    double start_;
    double shown_ = -1;  // when the line was last written
};

// The progress for a run that tells on standard error: a line there when
// it is a terminal, else nothing.
std::unique_ptr<Progress> ProgressOnStandardError();

#endif
