#include "core/http_server_loop.hpp"

#include <atomic>
#include <mutex>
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

// A context and the threads that run it until it is stopped.
struct Loop {
    explicit Loop(int threads, int niceness = 0) : io(threads) {
        for (int i = 0; i < threads; ++i)
            runners.emplace_back([this, niceness] {
                // Linux gives each thread its own niceness; lowering one's own needs no right.
                if (niceness != 0) (void)::setpriority(PRIO_PROCESS, 0, ::getpriority(PRIO_PROCESS, 0) + niceness);
                io.run();
            });
    }
    // asio builds a service outside its lock: when two threads first ask at once, it destroys
    // the one it did not keep without a shutdown, so a loop ends its own threads.
    ~Loop() { end(); }
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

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

class LoopService : public asio::execution_context::service {
public:
    static asio::execution_context::id id;

    explicit LoopService(asio::execution_context& owner)
        : service(owner), bulk_(std::make_unique<Loop>(bulk_threads, bulk_niceness)) {
        for (std::size_t i = 0; i < loop_count; ++i) loops_.push_back(std::make_unique<Loop>(1));
    }

    // The loops in turn, one per connection.
    asio::any_io_executor next() { return loops_[turn_++ % loops_.size()]->io.get_executor(); }
    asio::any_io_executor bulk() { return bulk_->io.get_executor(); }
    std::shared_ptr<LoopGate> gate() const { return gate_; }

private:
    // Called while the runtime is destroyed, after its workers have ended: the connections'
    // frames go now, while the pools they may refer to still exist. The loops stop first, then
    // the bulk handlers are waited for; their answers, posted to a stopped loop, are dropped
    // with the loops' queues. Every context drops its handlers (and so the frames) before any
    // is destroyed: a frame of one loop may hold the last reference to a listener on another.
    void shutdown() override {
        gate_->close();
        for (auto& loop : loops_) loop->end();
        bulk_->end();
        bulk_->io.shutdown();
        for (auto& loop : loops_) loop->io.shutdown();
        bulk_.reset();
        loops_.clear();
    }

    std::unique_ptr<Loop> bulk_;
    std::vector<std::unique_ptr<Loop>> loops_;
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
