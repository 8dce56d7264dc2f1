// A FakeServer flood through the supervisor into the console, as a chatty server's output
// reaches it: the command that bench/server_console/server_console.sh times against `wc -l`.
// Usage: bench_server_console --lay-out SERVER_DIR LINES   (once, to make the folder)
//        bench_server_console SERVER_DIR LINES [--poll]
//   SERVER_DIR holds a FakeServer laid out to flood LINES lines after its ready line.
//   --poll: ask for the status snapshot at 4 Hz during the flood and print the slowest answer
//   beside the median answer of an idle server with a full console.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "server/process/server_command.hpp"
#include "server/process/supervisor.hpp"
#include "server/software/local_server_status.hpp"
#include "server/state/operation_guard.hpp"
#include "server/state/server_control.hpp"
#include "support/fake_server.hpp"
#include "support/peers/game_peers.hpp"

namespace {

using namespace ruvo;
using namespace ruvo::server;
using Clock = std::chrono::steady_clock;

double snapshot_ms(LocalServerState& state, const std::filesystem::path& dir) {
    const auto began = Clock::now();
    const auto status = local_server_state_snapshot(state, dir);
    (void)status;
    return std::chrono::duration<double, std::milli>(Clock::now() - began).count();
}

// An idle server whose console holds 300 lines of 4096 characters: the fullest answer there is.
double idle_full_console_ms(const std::filesystem::path& dir) {
    LocalServerState state;
    const std::string full_line(4096, 'x');
    {
        const auto data = state.data->lock();
        for (int i = 0; i < 300; ++i) data->console_log.push_back(full_line);
    }
    std::vector<double> times;
    for (int i = 0; i < 51; ++i) times.push_back(snapshot_ms(state, dir));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

bool last_line_is(LocalServerState& state, const std::string& line) {
    const auto data = state.data->lock();
    return std::any_of(data->console_log.rbegin(), data->console_log.rend(),
                       [&](const std::string& kept) { return kept.ends_with(line); });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: bench_server_console SERVER_DIR LINES [--poll]\n", stderr);
        return 2;
    }
    if (std::string(argv[1]) == "--lay-out" && argc == 4) {
        test::FakeServerSetup setup;
        setup.port = test::free_loopback_port();
        setup.behaviour.flood_lines = std::stoull(argv[3]);
        test::lay_out_fake_server(argv[2], setup);
        return 0;
    }
    const std::filesystem::path dir = argv[1];
    const long lines = std::stol(argv[2]);
    const bool poll = argc > 3 && std::string(argv[3]) == "--poll";

    LocalServerState state;
    auto operation = begin_server_operation(state, phase::starting);
    const auto command = server_process_command(server_command_line(test::fake_server_java().string(), 1024, std::nullopt), dir);
    if (auto attached = attach_server_process_io(state, command, operation->operation_id()); !attached) {
        fmt::print(stderr, "{}\n", attached.error());
        return 1;
    }
    operation->mark_finished();

    const std::string last = fmt::format("flood line {}", lines - 1);
    double slowest = 0;
    int polls = 0;
    auto next_poll = Clock::now();
    while (!last_line_is(state, last)) {
        if (poll && Clock::now() >= next_poll) {
            slowest = std::max(slowest, snapshot_ms(state, dir));
            ++polls;
            next_poll += std::chrono::milliseconds(250);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    (void)request_server_stop(state);
    for (;;) {
        {
            const auto data = state.data->lock();
            if (!data->busy) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (poll) {
        const double idle = idle_full_console_ms(dir);
        fmt::print("{} polls in the flood, slowest {:.3f} ms; idle full console {:.3f} ms; ratio {:.2f} (goal: at most 2)\n",
                   polls, slowest, idle, slowest / idle);
    }
    return 0;
}
