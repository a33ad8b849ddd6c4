/*
 * Keeps the tasks the page follows in a map under one mutex. Begin enters a Running by name; the
 * request's work calls Step, which stores its progress and reads the stop flag. StateOf copies
 * that progress out for the page. Stop sets the flag, or remembers the name so that a Begin
 * arriving later starts stopped. Each Begin wants its End, or the entry stays.
 */
#include "studio/tasks.h"

#include <algorithm>

namespace {

// With 33 stops waiting for requests not yet begun, the oldest is forgotten.
constexpr std::size_t kStoppedEarlyKept = 32;

}  // namespace

bool Tasks::Running::Step(const char* doing, std::size_t done, std::size_t all) {
    doing_ = doing;
    all_ = all;
    done_ = done;
    return !stop_;
}

bool Tasks::IsName(const std::string& name) {
    return name.size() >= 8 && name.size() <= 64 &&
           std::all_of(name.begin(), name.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::shared_ptr<Tasks::Running> Tasks::Begin(const std::string& name) {
    auto running = std::make_shared<Running>();
    // A name that fails IsName is never entered, so Stop and StateOf cannot reach it; its flag
    // stays false.
    if (!IsName(name))
        return running;
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto early = std::find(stoppedEarly_.begin(), stoppedEarly_.end(), name);
    // An early stop is used up by the one Begin that meets it.
    if (early != stoppedEarly_.end()) {
        running->stop_ = true;
        stoppedEarly_.erase(early);
    }
    // A second Begin under a name still running replaces the first entry in the map.
    running_[name] = running;
    return running;
}

void Tasks::End(const std::string& name) {
    const std::lock_guard<std::mutex> lock(mutex_);
    running_.erase(name);
}

bool Tasks::StateOf(const std::string& name, TaskState& state) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = running_.find(name);
    if (found == running_.end())
        return false;
    const Running& running = *found->second;
    state.doing = running.doing_;
    state.done = running.done_;
    state.all = running.all_;
    return true;
}

void Tasks::Stop(const std::string& name) {
    if (!IsName(name))
        return;
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = running_.find(name);
    if (found != running_.end()) {
        found->second->stop_ = true;
        return;
    }
    stoppedEarly_.push_back(name);
    if (stoppedEarly_.size() > kStoppedEarlyKept)
        stoppedEarly_.pop_front();
}
