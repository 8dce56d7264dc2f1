#include "core/http_server_loop.hpp"

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include <boost/asio/execution_context.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "core/runtime_asio.hpp"

namespace ruvo::core::http_server::detail {

namespace asio = boost::asio;

class LoopGate {
public:
    bool post(const asio::any_io_executor& executor, std::function<void()> job) {
        const std::lock_guard lock(mutex_);
        if (closed_) return false;
        asio::post(executor, std::move(job));
        return true;
    }
    void close() {
        const std::lock_guard lock(mutex_);
        closed_ = true;
    }

private:
    std::mutex mutex_;
    bool closed_ = false;
};

namespace {

// Sixteen loops, whatever the number of cores. To the scheduler a loop is one thread: one that
// serves many busy connections uses more than a thread's share of a busy core and then waits
// behind another thread's whole slice; spread over this many, each stays light and runs as soon
// as it wakes. An idle loop costs a thread waiting in epoll.
constexpr std::size_t loop_count = 16;

constexpr int bulk_threads = 2;
// How much nicer than the process the bulk threads are: a busy core then still gives the polls
// their turn at once.
constexpr int bulk_niceness = 10;

// An io_context whose handlers can be destroyed before the context itself.
struct LoopContext : asio::io_context {
    using io_context::io_context;
    using io_context::shutdown;
};

// A context and the threads that run it until it is stopped. Never destroyed with a thread
// still joinable: that would end the process.
struct Loop {
    explicit Loop(int threads, int niceness = 0) : io(threads) {
        try {
            for (int i = 0; i < threads; ++i)
                runners.emplace_back([this, niceness] {
                    // Linux gives each thread its own niceness; lowering one's own needs no right.
                    if (niceness != 0) (void)::setpriority(PRIO_PROCESS, 0, ::getpriority(PRIO_PROCESS, 0) + niceness);
                    io.run();
                });
        } catch (...) {
            end();  // the threads that did start
            throw;
        }
    }
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;
    ~Loop() { end(); }

    void end() {
        work.reset();
        io.stop();
        for (auto& runner : runners)
            if (runner.joinable()) runner.join();
    }

    LoopContext io;
    asio::executor_work_guard<asio::io_context::executor_type> work{asio::make_work_guard(io)};
    std::vector<std::thread> runners;
};

// The loops start on first use, not in the constructor: two threads that look the service up
// first at the same moment may both construct it, and Asio destroys the one it does not keep
// without shutting it down.
class LoopService : public asio::execution_context::service {
public:
    static asio::execution_context::id id;

    explicit LoopService(asio::execution_context& owner) : service(owner) {}

    // The loops in turn, one per connection.
    asio::any_io_executor next() { return started().loops[turn_++ % loop_count]->io.get_executor(); }
    asio::any_io_executor bulk() { return started().bulk->io.get_executor(); }
    std::shared_ptr<LoopGate> gate() const { return gate_; }

private:
    struct Loops {
        std::unique_ptr<Loop> bulk;
        std::vector<std::unique_ptr<Loop>> loops;
    };

    // A start that failed half-way (no thread to be had) has ended what it started and throws;
    // the next use tries again. After the shutdown nothing starts.
    Loops& started() {
        if (ready_.load(std::memory_order_acquire)) return loops_;
        const std::lock_guard lock(mutex_);
        if (!ready_.load(std::memory_order_relaxed)) {
            if (shut_down_) throw std::runtime_error("the runtime has stopped");
            Loops made{std::make_unique<Loop>(bulk_threads, bulk_niceness), {}};
            for (std::size_t i = 0; i < loop_count; ++i) made.loops.push_back(std::make_unique<Loop>(1));
            loops_ = std::move(made);
            ready_.store(true, std::memory_order_release);
        }
        return loops_;
    }

    // Called while the runtime is destroyed, after its workers have ended: the connections'
    // frames go now, while the pools they may refer to still exist. The loops stop first, then
    // the bulk handlers are waited for; their answers, posted to a stopped loop, are dropped
    // with the loops' queues. Every context drops its handlers (and so the frames) before any
    // is destroyed: a frame of one loop may hold the last reference to a listener on another.
    void shutdown() override {
        gate_->close();
        {
            const std::lock_guard lock(mutex_);
            shut_down_ = true;
            if (!ready_.load(std::memory_order_relaxed)) return;
        }
        for (auto& loop : loops_.loops) loop->end();
        loops_.bulk->end();
        loops_.bulk->io.shutdown();
        for (auto& loop : loops_.loops) loop->io.shutdown();
    }

    std::mutex mutex_;
    bool shut_down_ = false;
    std::atomic<bool> ready_{false};
    Loops loops_;
    std::atomic<std::size_t> turn_{0};
    std::shared_ptr<LoopGate> gate_ = std::make_shared<LoopGate>();
};

asio::execution_context::id LoopService::id;

LoopService& loop_service() {
    auto& context = asio::query(runtime_executor(), asio::execution::context);
    return asio::use_service<LoopService>(context);
}

}  // namespace

asio::any_io_executor loop_executor() { return loop_service().next(); }

asio::any_io_executor bulk_executor() { return loop_service().bulk(); }

std::shared_ptr<LoopGate> loop_gate() { return loop_service().gate(); }

bool post_to_loop(const std::shared_ptr<LoopGate>& gate, const asio::any_io_executor& executor,
                  std::function<void()> job) {
    return gate && gate->post(executor, std::move(job));
}

}  // namespace ruvo::core::http_server::detail
