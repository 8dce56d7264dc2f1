// accounts.json is read afresh by every account operation (each list, switch, launch and hosting
// join), and every load opens each sealed part. load_account_store on 20 sealed accounts, beside
// nlohmann-json reading the same file, should stay within 3x of it; a load that finds nothing in
// plain writes nothing (bytes_written_per_call 0).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "accounts/account_store.hpp"
#include "support/recording_app_handle.hpp"

namespace account_bench {

namespace fs = std::filesystem;
using namespace ruvo;

// A data folder and a key folder of their own, with 20 signed-in accounts stored.
struct SignedInHome {
    fs::path root = fs::temp_directory_path() / fmt::format("ruvo-accounts-bench-{}", ::getpid());
    test::RecordingAppHandle app{root / "data"};

    SignedInHome() {
        fs::create_directories(root);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        accounts::AccountStore store;
        for (int i = 0; i < 20; ++i) {
            const std::string id = fmt::format("{:08x}-0000-4000-8000-{:012x}", i * 7919, i);
            store.accounts.push_back({id, fmt::format("Player{}", i), std::string(420, 'M'),
                                      "eyJhbGciOi" + std::string(560, 'a'), std::string(64, 'r'),
                                      1700000000 + i, {}});
        }
        store.active_account_id = store.accounts[3].id;
        if (!accounts::save_account_store(&app, store)) std::abort();
    }
    ~SignedInHome() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path file() const { return root / "data" / "accounts.json"; }
};

// Characters this process has written through write(2) so far.
std::uint64_t chars_written() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "wchar:") return value;
    }
    return 0;
}

void BM_load_account_store(benchmark::State& state) {
    SignedInHome home;
    const std::uint64_t before = chars_written();
    for (auto _ : state) {
        auto store = accounts::load_account_store(&home.app);
        if (!store || store->accounts.size() != 20) state.SkipWithError("the store did not load");
        benchmark::DoNotOptimize(store);
    }
    state.counters["bytes_written_per_call"] =
        benchmark::Counter(static_cast<double>(chars_written() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_load_account_store);

// The yardstick: the same file read and parsed into a tree, nothing opened.
void BM_nlohmann_reads_the_same_file(benchmark::State& state) {
    SignedInHome home;
    for (auto _ : state) {
        std::ifstream in(home.file(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        auto tree = nlohmann::json::parse(text.str());
        benchmark::DoNotOptimize(tree);
    }
}
BENCHMARK(BM_nlohmann_reads_the_same_file);

}  // namespace account_bench

BENCHMARK_MAIN();
