// The in-game link's polls under load beside a bare Beast server: 16 keep-alive clients poll
// /friends (200 entries) and /voice/state while one client posts 2 MiB bodies and the front
// end's side stores a 10,000-message chat history over and over. The bare server answers a
// constant 2 KiB body to the same 16 clients. Goal: the receiver's p99 at most 3 times the
// bare server's. Rounds alternate the two, and the median of the rounds' ratios is the figure.
// Usage: bench_lan_ipc [requests per client, 2000] [quiet: no load beside the polls] [rounds, 5]
// Knobs: BENCH_LAN_IPC_CLIENTS (16), BENCH_LAN_IPC_LOAD ("posts" or "history" alone),
// BENCH_LAN_IPC_TARGET (poll one path), BENCH_LAN_IPC_POST (the posts' path), BENCH_CORE_SERVER
// (also the core server alone with the bare server's answer), BENCH_LAN_IPC_BARE_LOADED (the
// bare server under the same load).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "social/chat_relay.hpp"
#include "social/friend_routes.hpp"
#include "social/lan_ipc.hpp"
#include "support/recording_app_handle.hpp"

namespace {

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;

// 16, or BENCH_LAN_IPC_CLIENTS to see how the figures grow with the number of clients.
const int clients = std::getenv("BENCH_LAN_IPC_CLIENTS") ? std::atoi(std::getenv("BENCH_LAN_IPC_CLIENTS")) : 16;

// One keep-alive connection; the time of each exchange in microseconds.
std::vector<double> poll(std::uint16_t port, const std::vector<std::string>& targets, int count) {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    boost::beast::flat_buffer buffer;
    // A client reads what has come in one call, as the mod's HTTP client does; Beast's buffer
    // would otherwise stay at 512 bytes and a 20 KB answer cost forty reads.
    buffer.reserve(64 * 1024);
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(count));
    const std::string host = fmt::format("127.0.0.1:{}", port);
    for (int i = 0; i < count; ++i) {
        bhttp::request<bhttp::empty_body> request{bhttp::verb::get, targets[static_cast<std::size_t>(i) % targets.size()], 11};
        request.set(bhttp::field::host, host);
        const auto start = Clock::now();
        bhttp::write(socket, request);
        bhttp::response<bhttp::string_body> answer;
        bhttp::read(socket, buffer, answer);
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (answer.result_int() != 200) throw std::runtime_error(fmt::format("status {}", answer.result_int()));
    }
    return times;
}

std::vector<double> run_clients(std::uint16_t port, const std::vector<std::string>& targets, int count) {
    std::vector<std::vector<double>> each(clients);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] { each[static_cast<std::size_t>(c)] = poll(port, targets, count); });
    for (auto& thread : threads) thread.join();
    std::vector<double> all;
    for (auto& times : each) all.insert(all.end(), times.begin(), times.end());
    std::ranges::sort(all);
    return all;
}

double percentile(const std::vector<double>& sorted, double p) {
    return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(p * static_cast<double>(sorted.size())))];
}

// A bare Beast server: a thread per connection, a constant 2 KiB answer.
class BareServer {
public:
    BareServer() : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
        accepting_ = std::thread([this] {
            for (int i = 0; i < clients; ++i) {
                tcp::socket socket(io_);
                acceptor_.accept(socket);
                connections_.emplace_back([s = std::move(socket)]() mutable { serve(s); });
            }
        });
    }
    ~BareServer() {
        accepting_.join();
        for (auto& connection : connections_) connection.join();
    }
    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

private:
    static void serve(tcp::socket& socket) {
        boost::beast::flat_buffer buffer;
        const std::string body(2048, 'x');
        for (;;) {
            bhttp::request<bhttp::string_body> request;
            boost::system::error_code error;
            bhttp::read(socket, buffer, request, error);
            if (error) return;
            bhttp::response<bhttp::string_body> answer{bhttp::status::ok, 11};
            answer.set(bhttp::field::content_type, "application/json");
            answer.body() = body;
            answer.prepare_payload();
            bhttp::write(socket, answer, error);
            if (error) return;
        }
    }
    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::thread accepting_;
    std::vector<std::thread> connections_;
};

// Durations of one kind of load step, in milliseconds.
struct Steps {
    std::mutex mutex;
    std::vector<double> ms;
    void add(Clock::time_point start) {
        const std::lock_guard lock(mutex);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::string summary() {
        const std::lock_guard lock(mutex);
        if (ms.empty()) return "none";
        std::ranges::sort(ms);
        return fmt::format("{} of median {:.1f} ms", ms.size(), ms[ms.size() / 2]);
    }
};

void post_big_bodies(std::uint16_t port, const std::atomic<bool>& done, Steps& steps) {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    boost::beast::flat_buffer buffer;
    const std::string body = Json(std::string(2 * 1024 * 1024 - 2, 'a')).dump();
    const char* path = std::getenv("BENCH_LAN_IPC_POST") ? std::getenv("BENCH_LAN_IPC_POST") : "/chat/send";
    while (!done) {
        bhttp::request<bhttp::string_body> request{bhttp::verb::post, path, 11};
        request.set(bhttp::field::host, fmt::format("127.0.0.1:{}", port));
        request.set(bhttp::field::content_type, "application/json");
        request.body() = body;
        request.prepare_payload();
        const auto start = Clock::now();
        bhttp::write(socket, request);
        bhttp::response<bhttp::string_body> answer;
        bhttp::read(socket, buffer, answer);
        steps.add(start);
    }
}

void store_histories(const std::atomic<bool>& done, Steps& steps) {
    std::vector<Json> messages;
    for (int i = 0; i < 10'000; ++i)
        messages.push_back({{"id", fmt::format("m{}", i)}, {"conversation_id", "c"}, {"created_at", i}, {"body", "hello there"}});
    while (!done) {
        const auto start = Clock::now();
        (void)ruvo::social::set_chat_history("c", messages);
        steps.add(start);
    }
}

double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    const bool loaded = !(argc > 2 && std::string_view(argv[2]) == "quiet");
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    const std::string_view load = std::getenv("BENCH_LAN_IPC_LOAD") ? std::getenv("BENCH_LAN_IPC_LOAD") : "";
    const char* only = std::getenv("BENCH_LAN_IPC_TARGET");
    // The same load beside the bare server too: what the machine's load alone costs.
    const bool bare_loaded = std::getenv("BENCH_LAN_IPC_BARE_LOADED") != nullptr;
    const std::vector<std::string> targets = only ? std::vector<std::string>{only} : std::vector<std::string>{"/friends", "/voice/state"};

    std::unique_ptr<ruvo::core::http_server::Server> core_server;
    const std::string constant(2048, 'x');
    if (std::getenv("BENCH_CORE_SERVER")) {
        auto bound = ruvo::core::http_server::Server::bind("127.0.0.1", 0);
        if (!bound) return fmt::print(stderr, "{}\n", bound.error()), 1;
        core_server = std::move(*bound);
        core_server->serve(ruvo::core::http_server::Router().get("/", [&](ruvo::core::http_server::Request&) {
            return ruvo::core::http_server::json_response(200, constant);
        }, {.quick = true}));
    }

    ruvo::test::RecordingAppHandle app;
    std::uint16_t port = 0;
    {
        auto probe = ruvo::core::http_server::Server::bind("127.0.0.1", 0);
        if (!probe) return fmt::print(stderr, "{}\n", probe.error()), 1;
        port = (*probe)->local_port();
    }
    ::setenv("RUVO_IPC_PORT", std::to_string(port).c_str(), 1);
    auto server = ruvo::social::run_lan_ipc_server(app, port, {});
    if (!server) return fmt::print(stderr, "could not bind {}\n", port), 1;

    ruvo::social::FriendsListData friends;
    for (int i = 0; i < 200; ++i)
        friends.friends.push_back({{"name", fmt::format("friend{}", i)}, {"uuid", "01234567-89ab-cdef-0123-456789abcdef"}, {"online", i % 2 == 0}});
    (void)ruvo::social::set_friends_cache(friends);

    Steps posts, histories;
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        std::atomic<bool> done{!loaded};
        std::optional<std::thread> poster, history;
        const auto start_load = [&] {
            done = !loaded;
            poster.emplace([&] { if (loaded && load != "history") post_big_bodies(port, done, posts); });
            history.emplace([&] { if (loaded && load != "posts") store_histories(done, histories); });
        };
        const auto end_load = [&] {
            done = true;
            poster->join();
            history->join();
        };
        std::vector<double> bare;
        {
            BareServer bare_server;
            if (bare_loaded) start_load();
            bare = run_clients(bare_server.port(), {"/"}, count);
            if (bare_loaded) end_load();
        }
        if (core_server) {
            const auto plain = run_clients(core_server->local_port(), {"/"}, count);
            fmt::print("core server, 2 KiB:   p50 {:8.1f} us  p99 {:8.1f} us\n", percentile(plain, 0.5),
                       percentile(plain, 0.99));
        }
        start_load();
        const auto ours = run_clients(port, targets, count);
        end_load();
        ratios.push_back(percentile(ours, 0.99) / percentile(bare, 0.99));
        fmt::print("bare Beast, 2 KiB:    p50 {:8.1f} us  p99 {:8.1f} us\n", percentile(bare, 0.5), percentile(bare, 0.99));
        fmt::print("receiver{}: p50 {:8.1f} us  p99 {:8.1f} us  ratio {:.2f}\n", loaded ? " (load)  " : " (quiet) ",
                   percentile(ours, 0.5), percentile(ours, 0.99), ratios.back());
        std::fflush(stdout);
    }
    fmt::print("2 MiB posts: {}; chat history stores: {}\n", posts.summary(), histories.summary());
    fmt::print("p99 ratio, median of {} rounds: {:.2f} (goal: at most 3)\n", rounds, median(ratios));
    return 0;
}
