// Drains a child's stdout and stderr through the game's two output pumps, as a running game's
// output is drained: the command that bench/game_output.sh times against `wc -l`.
// Usage: bench_game_output PROGRAM [ARGS...]. Prints the lines kept and the batches sent.

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <fmt/format.h>

#include "launch/basics/launch_log.hpp"
#include "launch/game_output.hpp"
#include "launch/game_process.hpp"
#include "support/recording_app_handle.hpp"

int main(int argc, char** argv) {
    using namespace ruvo;
    if (argc < 2) {
        std::fputs("usage: bench_game_output PROGRAM [ARGS...]\n", stderr);
        return 2;
    }
    platform::Command command{.program = argv[1], .args = std::vector<std::string>(argv + 2, argv + argc)};
    auto app = std::make_shared<test::RecordingAppHandle>();
    const auto generation = launch::reset_runtime_log();
    auto process = launch::spawn_game_process(command);
    if (!process) {
        fmt::print(stderr, "{}\n", process.error());
        return 1;
    }
    auto drain = launch::start_output_pumps(app, *process, generation, "");
    drain->wait_drained(std::chrono::hours(1));
    (void)process->wait();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    fmt::print("kept {} lines, {} batches, max RSS {} KiB\n", launch::get_runtime_launch_logs().size(), app->events().size(),
               usage.ru_maxrss);
    return 0;
}
