// Finding a command by name: every table name, and names that are none.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "commands/command_names.hpp"
#include "commands/command_table.hpp"

namespace {

using ruvo::commands::command_table;
using ruvo::commands::find_command;

// One call takes the per-call counter's time.
void count_calls(benchmark::State& state, std::size_t calls_per_iteration) {
    // The rate flag multiplies the value by the iteration count and divides by the elapsed time,
    // and the invert flag turns calls per second into seconds per call. With 100 calls an
    // iteration and 1,000 iterations in 0.01 s, that is 10,000,000 calls a second, shown as 100
    // ns.
    state.counters["per_call"] = benchmark::Counter(static_cast<double>(calls_per_iteration),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void BM_FindEveryCommand(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& row : command_table) benchmark::DoNotOptimize(find_command(row.name));
    }
    count_calls(state, std::size(command_table));
}
BENCHMARK(BM_FindEveryCommand);

std::vector<std::string> misses() {
    std::vector<std::string> names = {"", "apply_ski", "list_default_video_download_statess", "plugin:app|version"};
    for (const auto& row : command_table) {
        std::string near(row.name);
        // A name already ending in 'x' gets 'y', so the changed name differs from its row in every
        // case. The row's name must not be empty, since back() needs a last byte.
        near.back() = near.back() == 'x' ? 'y' : 'x';  // same length, last byte differs
        names.push_back(near);
        near = std::string(row.name);
        // Moves a lowercase first letter to upper case, so "get" becomes "Get"; the arithmetic
        // holds only for names starting with a to z.
        near[0] = static_cast<char>(near[0] - 'a' + 'A');
        names.push_back(near);
    }
    return names;
}

void BM_FindMisses(benchmark::State& state) {
    // Built before the timed loop, so making the strings costs the measurement nothing.
    const auto names = misses();
    for (auto _ : state) {
        for (const auto& name : names) benchmark::DoNotOptimize(find_command(name));
    }
    count_calls(state, names.size());
}
BENCHMARK(BM_FindMisses);

}  // namespace

BENCHMARK_MAIN();
