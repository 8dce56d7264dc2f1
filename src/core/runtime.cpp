#include "core/runtime.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/runtime_asio.hpp"

namespace ruvo::core {
namespace {

// Threads that sit in blocking calls; enough that a few slow files do not queue the rest.
constexpr std::size_t blocking_threads = 16;

void report_escaped(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[RUVO] A task ended with an exception: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "[RUVO] A task ended with an exception.\n");
    }
}

class Runtime;

// A job's entry in the list the stop waits for, from its construction to its destruction.
class Tracked {
public:
    Tracked(Runtime& runtime, std::uint64_t id) : runtime_(&runtime), id_(id) {}
    Tracked(Tracked&& other) noexcept : runtime_(std::exchange(other.runtime_, nullptr)), id_(other.id_) {}
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;
    Tracked& operator=(Tracked&&) = delete;
    ~Tracked();

private:
    Runtime* runtime_;
    std::uint64_t id_;
};

class Runtime {
public:
    Runtime() : tasks_(worker_count()), blocking_(blocking_threads) {}

    static std::size_t worker_count() {
        return std::max<std::size_t>(2, std::thread::hardware_concurrency());
    }

    // The stop waits for a task only while it runs: a task that had not started by then
    // never starts.
    void post_task(Job job, std::string name) {
        begin();
        boost::asio::post(tasks_, [this, job = std::move(job), name = std::move(name)]() mutable {
            if (const auto id = track(std::move(name), Unless::stopping)) {
                const Tracked running(*this, id);
                run_reporting(job);
            } else {
                end();
            }
        });
    }

    // The stop waits for a blocking job from the moment it is queued: the pool is drained.
    void post_blocking(Job job, std::string name) {
        begin();
        Tracked entry(*this, track(std::move(name), Unless::never));
        boost::asio::post(blocking_, [this, job = std::move(job), queued = std::move(entry)]() mutable {
            run_reporting(job);
        });
    }

    void spawn(boost::asio::awaitable<void> task) {
        begin();
        boost::asio::co_spawn(tasks_, std::move(task), [this](std::exception_ptr error) {
            if (error) report_escaped(error);
            end();
        });
    }

    bool wait_idle(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return in_flight_ == 0; });
    }

    // The names of the jobs that had not ended within `bound`; empty when the pools were joined.
    // New tasks are refused and the task workers stop, in one step: once a spawn is refused, no
    // completion can resume a coroutine either (stop() only signals the threads).
    void refuse_new_work() {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        tasks_.stop();
    }

    std::vector<std::string> stop(std::chrono::milliseconds bound) {
        refuse_new_work();
        std::vector<std::string> left;
        {
            std::unique_lock lock(mutex_);
            if (!changed_.wait_for(lock, bound, [&] { return tracked_.empty(); })) {
                for (const auto& [id, name] : tracked_) left.push_back(name);
                return left;
            }
        }
        blocking_.stop();
        tasks_.join();
        blocking_.join();
        return left;
    }

    boost::asio::thread_pool& tasks() { return tasks_; }

    enum class Unless { stopping, never };
    // The job's id in the list; 0 (not listed) for a task once the stop has begun.
    std::uint64_t track(std::string name, Unless unless) {
        std::lock_guard lock(mutex_);
        if (unless == Unless::stopping && stopping_) return 0;
        tracked_.emplace(++last_id_, std::move(name));
        return last_id_;
    }
    void untrack(std::uint64_t id) {
        std::lock_guard lock(mutex_);
        tracked_.erase(id);
        if (tracked_.empty()) changed_.notify_all();
    }

private:
    void run_reporting(Job& job) {
        try {
            job();
        } catch (...) {
            report_escaped(std::current_exception());
        }
        end();
    }
    void begin() {
        std::lock_guard lock(mutex_);
        ++in_flight_;
    }
    void end() {
        std::lock_guard lock(mutex_);
        if (--in_flight_ == 0) changed_.notify_all();
    }

    // Declared first, so that the pools, whose destruction destroys the queued handlers and
    // their Tracked entries, go before them.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t in_flight_ = 0;
    std::map<std::uint64_t, std::string> tracked_;
    std::uint64_t last_id_ = 0;
    bool stopping_ = false;
    boost::asio::thread_pool tasks_;
    boost::asio::thread_pool blocking_;
};

Tracked::~Tracked() {
    if (runtime_) runtime_->untrack(id_);
}

// Which runtime runs. Posting holds the lock shared, so a stop that has taken the runtime away
// under the exclusive lock knows that nothing more reaches it.
struct RuntimeSlot {
    std::shared_mutex mutex;
    Runtime* runtime = nullptr;
    bool stopped = false;
    // Runtimes whose jobs outlived their stop, kept (and reachable) to the process's end.
    std::vector<Runtime*> left_running;
};

// Never destroyed: a detached thread may still post (and be refused) while statics go.
RuntimeSlot& runtime_slot() {
    static RuntimeSlot& instance = *new RuntimeSlot;
    return instance;
}

Runtime* start_locked(RuntimeSlot& state) {
    if (!state.runtime) state.runtime = new Runtime;
    state.stopped = false;
    return state.runtime;
}

// Calls `use` with the running runtime (started on first use) and gives true; false after a stop.
template <class Use>
bool with_runtime(Use&& use) {
    auto& state = runtime_slot();
    {
        std::shared_lock lock(state.mutex);
        if (state.runtime) {
            use(*state.runtime);
            return true;
        }
        if (state.stopped) return false;
    }
    std::unique_lock lock(state.mutex);
    if (!state.runtime && state.stopped) return false;
    use(*start_locked(state));
    return true;
}

Runtime& running_runtime() {
    Runtime* found = nullptr;
    if (!with_runtime([&](Runtime& runtime) { found = &runtime; })) throw std::runtime_error("the runtime has stopped");
    return *found;
}

}  // namespace

std::string job_name(std::string_view file, unsigned line) {
    // The build maps the source folder away, but a path may still be absolute.
    if (const auto src = file.rfind("/src/"); src != std::string_view::npos) file.remove_prefix(src + 1);
    if (file.starts_with("src/")) file.remove_prefix(4);
    return fmt::format("{}:{}", file, line);
}

void start_runtime() {
    auto& state = runtime_slot();
    std::unique_lock lock(state.mutex);
    start_locked(state);
}

bool spawn_task(Job task, std::source_location where) {
    return spawn_task(std::move(task), job_name(where.file_name(), where.line()));
}

bool spawn_task(Job task, std::string name) {
    return with_runtime([&](Runtime& runtime) { runtime.post_task(std::move(task), std::move(name)); });
}

bool run_blocking(Job job, std::source_location where) {
    return run_blocking(std::move(job), job_name(where.file_name(), where.line()));
}

bool run_blocking(Job job, std::string name) {
    return with_runtime([&](Runtime& runtime) { runtime.post_blocking(std::move(job), std::move(name)); });
}

std::size_t runtime_worker_count() { return Runtime::worker_count(); }

bool wait_for_runtime_idle(std::chrono::milliseconds timeout) {
    auto& state = runtime_slot();
    std::shared_lock lock(state.mutex);
    return !state.runtime || state.runtime->wait_idle(timeout);
}

RuntimeStop stop_runtime(std::chrono::milliseconds bound) {
    auto& state = runtime_slot();
    Runtime* stopping = nullptr;
    {
        std::unique_lock lock(state.mutex);
        stopping = std::exchange(state.runtime, nullptr);
        state.stopped = true;
        // Under the slot's lock, so no caller sees the runtime gone while its workers still run.
        if (stopping) stopping->refuse_new_work();
    }
    if (!stopping) return {};
    RuntimeStop outcome{stopping->stop(bound)};
    if (outcome.still_running.empty()) {
        // Destroys what was still queued, suspended coroutines included.
        delete stopping;
    } else {
        // Their threads still use the pools; they end with the process.
        {
            std::unique_lock lock(state.mutex);
            state.left_running.push_back(stopping);
        }
        fmt::print(stderr, "[RUVO] Exiting without waiting any longer for {} job(s) still running: {}\n",
                   outcome.still_running.size(), fmt::join(outcome.still_running, ", "));
    }
    return outcome;
}

boost::asio::any_io_executor runtime_executor() { return running_runtime().tasks().get_executor(); }

void spawn_awaitable(boost::asio::awaitable<void> task) {
    (void)with_runtime([&](Runtime& runtime) { runtime.spawn(std::move(task)); });
}

}  // namespace ruvo::core
