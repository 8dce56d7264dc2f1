// Per-call costs of the embedded asset table and of the access check.

#include <algorithm>

#include <benchmark/benchmark.h>

#include "config/access_check.hpp"
#include "config/app_context.hpp"
#include "config/asset_serving.hpp"
#include "config/embedded_assets.hpp"

namespace {

using namespace ruvo::config;

// One lookup and a whole decode of the largest stream, as each request for it costs.
void find_largest_asset(benchmark::State& state) {
    const auto table = embedded_asset_table();
    // Size here is that of the stored data, before decoding. The maximum of an empty range is
    // undefined, so the table must hold at least one entry.
    const auto largest = std::ranges::max(table.entries(), {}, [](const AssetEntry& e) { return e.data.size(); });
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto decoded = table.find(largest.path);
        benchmark::DoNotOptimize(decoded);
        // Counts decoded bytes, so the reported throughput is output per second; a lookup that
        // gives nothing adds 0.
        bytes += decoded ? decoded->size() : 0;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetLabel(std::string(largest.path));
}
BENCHMARK(find_largest_asset);

// The page with its policy rendered, as each window load costs.
void serve_index_page(benchmark::State& state) {
    // The context is built once outside the loop, which leaves only serve_asset in the timing;
    // build_context measures the building.
    const auto context = build_app_context(embedded_asset_table());
    for (auto _ : state) {
        auto served = serve_asset(context->asset_table, context->config.app_settings.security, "/index.html");
        benchmark::DoNotOptimize(served);
    }
}
BENCHMARK(serve_index_page);

// Gate and call carry the same key, and the call's URL lies under the gate's origin, so the
// captures below differ only in command and window label. The label fills two fields of the call.
void access_check(benchmark::State& state, std::string_view command, std::string_view label) {
    const auto context = build_app_context(embedded_asset_table());
    const auto origin = *parse_url("ruvo://localhost");
    const AccessGate gate{context->authority.tables, origin, "key"};
    const CommandCall call{command, label, label, "ruvo://localhost/index.html", "key"};
    for (auto _ : state) {
        auto decision = check_command_call(gate, call);
        benchmark::DoNotOptimize(decision);
    }
}
BENCHMARK_CAPTURE(access_check, shell_command, "plugin:window|start_dragging", "main");
BENCHMARK_CAPTURE(access_check, program_command, "get_settings", "main");
BENCHMARK_CAPTURE(access_check, refused, "plugin:window|close", "microsoft-login");

void build_context(benchmark::State& state) {
    for (auto _ : state) {
        // The table is fetched inside the loop, and the context is destroyed at the end of each
        // pass, so both costs are part of the measured time.
        auto context = build_app_context(embedded_asset_table());
        benchmark::DoNotOptimize(context);
    }
}
BENCHMARK(build_context);

}  // namespace

BENCHMARK_MAIN();
