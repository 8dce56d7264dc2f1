#pragma once
// The headless main thread: tasks run in the order they were posted until the loop is told to
// quit. Tasks posted after that are dropped.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace ruvo::shell::detail {

class TaskQueue {
public:
    // Wakes the loop under the lock: once it has the lock the loop may run the task, end and
    // destroy the queue, which a wake after the unlock would then touch.
    void post(std::function<void()> task) {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        tasks_.push_back(std::move(task));
        wake_.notify_one();
    }

    void run() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return quit_ || !tasks_.empty(); });
                if (quit_) {
                    stopped_ = true;
                    tasks_.clear();
                    return;
                }
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

    // From a task: the loop ends once that task returns.
    void quit() {
        std::lock_guard lock(mutex_);
        quit_ = true;
        wake_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool quit_ = false;
    bool stopped_ = false;
};

}  // namespace ruvo::shell::detail
