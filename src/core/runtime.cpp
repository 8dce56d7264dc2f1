#include "core/runtime.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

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

class Runtime {
public:
    Runtime() : tasks_(worker_count()), blocking_(blocking_threads) {}

    static std::size_t worker_count() {
        return std::max<std::size_t>(2, std::thread::hardware_concurrency());
    }

    void post(boost::asio::thread_pool& pool, Job job) {
        begin();
        boost::asio::post(pool, [this, job = std::move(job)]() mutable {
            try {
                job();
            } catch (...) {
                report_escaped(std::current_exception());
            }
            end();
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
        return idle_.wait_for(lock, timeout, [&] { return in_flight_ == 0; });
    }

    boost::asio::thread_pool& tasks() { return tasks_; }
    boost::asio::thread_pool& blocking() { return blocking_; }

private:
    void begin() {
        std::lock_guard lock(mutex_);
        ++in_flight_;
    }
    void end() {
        std::lock_guard lock(mutex_);
        if (--in_flight_ == 0) idle_.notify_all();
    }

    boost::asio::thread_pool tasks_;
    boost::asio::thread_pool blocking_;
    std::mutex mutex_;
    std::condition_variable idle_;
    std::size_t in_flight_ = 0;
};

Runtime& runtime() {
    // Never destroyed: joining the pools at exit would wait for tasks that never end.
    static Runtime* instance = new Runtime;
    return *instance;
}

}  // namespace

void start_runtime() { runtime(); }

void spawn_task(Job task) { runtime().post(runtime().tasks(), std::move(task)); }

void run_blocking(Job job) { runtime().post(runtime().blocking(), std::move(job)); }

std::size_t runtime_worker_count() { return Runtime::worker_count(); }

bool wait_for_runtime_idle(std::chrono::milliseconds timeout) { return runtime().wait_idle(timeout); }

boost::asio::any_io_executor runtime_executor() { return runtime().tasks().get_executor(); }

boost::asio::any_io_executor blocking_executor() { return runtime().blocking().get_executor(); }

void spawn_awaitable(boost::asio::awaitable<void> task) { runtime().spawn(std::move(task)); }

}  // namespace ruvo::core
