// Events into pages: the queueing cost per event for pages that listen and pages that do not,
// with a payload the size of a relay tunnel chunk.

#include <benchmark/benchmark.h>

#include "shell/detail/pages.hpp"

namespace {

void emit_to_pages(benchmark::State& state) {
    ruvo::shell::detail::PageRegistry pages;
    std::vector<std::string> keys;
    for (int i = 0; i < 4; ++i) {
        keys.push_back(pages.open("window-" + std::to_string(i), true));
        const auto page = pages.find(keys.back())->id;
        if (i < state.range(0)) pages.listen(page, "tunnel-bytes-to-guest");
    }
    const std::string payload = "\"" + std::string(static_cast<std::size_t>(state.range(1)), 'A') + "\"";
    std::size_t delivered = 0;
    for (auto _ : state) {
        pages.emit("tunnel-bytes-to-guest", payload);
        for (const auto& key : keys) delivered += pages.drain(key).size();
    }
    benchmark::DoNotOptimize(delivered);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * state.range(1));
}
BENCHMARK(emit_to_pages)->Args({0, 1400})->Args({1, 1400})->Args({4, 1400})->Args({1, 65536});

}  // namespace

BENCHMARK_MAIN();
