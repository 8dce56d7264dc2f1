// The status poll of the local server holds the data lock while it re-reads ruvo-server.json
// and copies up to 300 console lines of 4096 characters; a running server's supervisor takes
// the same lock once per console line. This times a poll of a full console while idle and while
// a writer appends lines as fast as it can, the stand-in for a console flood (the goal: a
// flooded poll within 2x of an idle one).
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include "server/software/local_server_status.hpp"

namespace bench {

namespace fs = std::filesystem;
using namespace ruvo;

void append_line(server::LocalServerState& state, const std::string& line) {
    auto data = state.data->lock();
    if (data->console_log.size() == server::console_log_limit) data->console_log.pop_front();
    data->console_log.push_back(line);
}

struct ServerHome {
    fs::path dir = fs::temp_directory_path() / fmt::format("ruvo-status-bench-{}", ::getpid());
    server::LocalServerState state;

    ServerHome() {
        fs::create_directories(dir);
        std::ofstream(dir / "ruvo-server.json")
            << R"({"id":"local","name":"Bench","version":"1.21.4","memory_mb":2048,"java_major":21,)"
            << R"("jar_sha1":"0123456789abcdef0123456789abcdef01234567","port":25566,"engine":"vanilla","runtime":null})";
        const std::string longest(4096, 'x');
        for (std::size_t i = 0; i < server::console_log_limit; ++i) append_line(state, longest);
    }
    ~ServerHome() { fs::remove_all(dir); }
};

void BM_StatusPollIdle(benchmark::State& run) {
    ServerHome home;
    for (auto _ : run) benchmark::DoNotOptimize(server::local_server_state_snapshot(home.state, home.dir));
}
BENCHMARK(BM_StatusPollIdle)->Unit(benchmark::kMicrosecond);

void BM_StatusPollDuringFlood(benchmark::State& run) {
    ServerHome home;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // Lines as long as the console keeps, so the flood copies as much as the idle poll does.
        const std::string line(4096, 'y');
        while (!done.load(std::memory_order_relaxed)) append_line(home.state, line);
    });
    for (auto _ : run) benchmark::DoNotOptimize(server::local_server_state_snapshot(home.state, home.dir));
    done = true;
    writer.join();
}
BENCHMARK(BM_StatusPollDuringFlood)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace bench

BENCHMARK_MAIN();
