#pragma once
// What the tunnel's tests share: a local server on a loopback port, a relay record for a
// FakeRelay, and an agent (registration and loop) running on the runtime with its stop signal.

#include <atomic>
#include <functional>
#include <future>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "core/stop_signal.hpp"
#include "relay/relay_agent.hpp"
#include "relay/relay_stream.hpp"
#include "support/fake_relay.hpp"
#include "support/runtime_task.hpp"
#include "support/wait_until.hpp"

namespace ruvo::relay::test_fixture {

namespace asio = boost::asio;
using asio::ip::tcp;

inline const std::string play_host = "survival.play.ruvohost.example";
inline const std::string access_token = "0123456789abcdef0123456789abcdef0123456789ABCDEF0123456789ABCDEF";

// "ok" or the error text.
template <class T>
std::string relay_outcome(const Result<T>& result) {
    return result ? std::string("ok") : result.error();
}

// A TCP server on 127.0.0.1 that hands every connection to `serve` on a thread of its own.
class LocalServer {
public:
    using Serve = std::function<void(tcp::socket&)>;
    explicit LocalServer(Serve serve) : serve_(std::move(serve)) {
        thread_ = std::thread([this] { accept_all(); });
    }
    ~LocalServer() {
        boost::system::error_code ignored;
        stopping_ = true;
        tcp::socket wake(io_);  // a blocked accept ends only by a connection
        wake.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port_), ignored);
        thread_.join();
        const std::lock_guard lock(mutex_);
        for (auto& socket : sockets_) socket.shutdown(tcp::socket::shutdown_both, ignored);
        for (auto& worker : workers_) worker.join();
    }
    std::uint16_t port() const { return port_; }
    std::size_t accepted() const { return accepted_; }

    // Echoes every byte until the other side ends, then ends too.
    static void echo(tcp::socket& socket) {
        std::array<char, 65536> buffer{};
        boost::system::error_code error;
        for (;;) {
            const std::size_t size = socket.read_some(asio::buffer(buffer), error);
            if (error) break;
            asio::write(socket, asio::buffer(buffer.data(), size), error);
            if (error) break;
        }
        socket.shutdown(tcp::socket::shutdown_send, error);
    }

private:
    void accept_all() {
        for (;;) {
            tcp::socket socket(io_);
            boost::system::error_code error;
            acceptor_.accept(socket, error);
            if (error || stopping_) return;
            ++accepted_;
            const std::lock_guard lock(mutex_);
            auto& kept = sockets_.emplace_back(std::move(socket));
            workers_.emplace_back([this, &kept] { serve_(kept); });
        }
    }

    Serve serve_;
    asio::io_context io_;
    tcp::acceptor acceptor_{io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)};
    std::uint16_t port_ = acceptor_.local_endpoint().port();
    std::atomic<bool> stopping_ = false;
    std::atomic<std::size_t> accepted_ = 0;
    std::mutex mutex_;
    std::list<tcp::socket> sockets_;
    std::list<std::thread> workers_;
    std::thread thread_;
};

inline ruvo::test::FakeRelay::Options relay_options() { return {.host = play_host, .token = access_token}; }

inline RelayConfig config_for(const ruvo::test::FakeRelay& relay, std::uint16_t local_port) {
    return {.url = relay.url(), .host = play_host, .token = access_token, .local_port = local_port};
}

inline asio::awaitable<Result<void>> register_and_serve(RelayConfig config, core::StopReceiver stop, RelayTimes times) {
    auto control = co_await register_with_relay(config, times);
    if (!control) co_return fail("registration: " + control.error());
    co_return co_await relay_agent_loop(std::move(*control), config, std::move(stop), times);
}

// The sharing task's part, as the tests need it: register, then serve until stopped.
class RunningAgent {
public:
    RunningAgent(RelayConfig config, RelayTimes times = {}) {
        auto [sender, receiver] = core::make_stop_signal();
        stop_ = std::move(sender);
        end_ = ruvo::test::start_on_runtime(register_and_serve(std::move(config), std::move(receiver), times));
    }
    ~RunningAgent() {
        stop_.send(true);
        if (end_.valid()) end_.wait();
    }

    void stop() { stop_.send(true); }
    // The loop's outcome, once it ended.
    std::string outcome() { return relay_outcome(end_.get()); }
    bool ended_within(std::chrono::milliseconds limit) { return end_.wait_for(limit) == std::future_status::ready; }

private:
    core::StopSender stop_;
    std::future<Result<void>> end_;
};

}  // namespace ruvo::relay::test_fixture
