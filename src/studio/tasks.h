// The long requests the page follows and may stop: a picture being read
// after its upload, a show being built. The page names each by a token of
// its own, sent with the request (X-Task), asks how far it is by that name,
// and may ask it to stop; the request then ends as refused, leaving nothing
// behind.
#ifndef XBM2GTB_STUDIO_TASKS_H
#define XBM2GTB_STUDIO_TASKS_H

#include <atomic>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "progress/progress.h"
#include "studio/door.h"

struct TaskState {
    std::string doing;  // "decoding frame"; empty before the first step
    std::size_t done = 0;
    std::size_t all = 0;
};

class Tasks {
public:
    // One request's progress while it runs: what it reports, and whether
    // it is to stop.
    class Running : public Progress {
    public:
        bool Step(const char* doing, std::size_t done, std::size_t all) override;
        bool stopped() const { return stop_; }

    private:
        friend class Tasks;
        std::atomic<const char*> doing_{""};
        std::atomic<std::size_t> done_{0};
        std::atomic<std::size_t> all_{0};
        std::atomic<bool> stop_{false};
    };

    // Whether `name` can name a task: 8 to 64 lowercase hexadecimal digits.
    static bool IsName(const std::string& name);

    // The progress for the request `name` (a quiet one for an empty or
    // unusable name), followed under that name until it is let go.
    std::shared_ptr<Running> Begin(const std::string& name);
    void End(const std::string& name);

    // How far the task `name` is; false when no such task runs.
    bool StateOf(const std::string& name, TaskState& state);
    // Asks the task to stop at its next step; a task not yet begun (its
    // request still on its way) starts stopped.
    void Stop(const std::string& name);

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Running>> running_;
    std::deque<std::string> stoppedEarly_;  // the latest few, for requests still coming
};

// Follows a request as the task `name` for as long as it lives.
class TaskScope {
public:
    TaskScope(Tasks& tasks, std::string name) : tasks_(tasks), name_(std::move(name)), running_(tasks.Begin(name_)) {}
    ~TaskScope() { tasks_.End(name_); }
    TaskScope(const TaskScope&) = delete;
    TaskScope& operator=(const TaskScope&) = delete;

    Progress& progress() { return *running_; }
    // A request that failed after it was asked to stop stopped as asked:
    // its refusal says so (409), whichever step it stopped at.
    void Answered(DoorAnswer& answer) const {
        if (running_->stopped() && answer.status >= 400)
            answer = Refusal(409, kStopped);
    }

private:
    Tasks& tasks_;
    std::string name_;
    std::shared_ptr<Tasks::Running> running_;
};

#endif
