// Console hints on a ~3 MB installed command tree next to nlohmann-json parsing the same bytes:
// every call reads and parses the report afresh, so the parse is the floor. Prints the ratio.
#include <chrono>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/read_file.hpp"
#include "server/state/command_hints.hpp"
#include "support/temp_dir.hpp"

namespace {

using Json = nlohmann::ordered_json;

// Roots with nested literals and arguments, about as deep and wide as the game's own tree.
Json command_tree(std::size_t target_bytes) {
    // The size is measured before each new command, so the tree ends just past the target by less
    // than one command. Only the children are measured, not the root around them. Writing the tree
    // out each round is slow, but happens only while the fixture is built.
    Json children = Json::object();
    for (int command = 0; children.dump().size() < target_bytes; ++command) {
        Json options = Json::object();
        for (int option = 0; option < 40; ++option) {
            // Every third option, 14 of the 40, takes an entity and the other 26 an integer.
            Json argument{{"type", "argument"},
                          {"parser", option % 3 ? "brigadier:integer" : "minecraft:entity"},
                          {"executable", true},
                          {"properties", {{"min", 0}, {"max", 100}}},
                          {"children", {{"then", {{"type", "literal"}, {"executable", true}}}}}};
            // Each path runs literal, argument, literal: command0001, option01, value, then.
            options[fmt::format("option{:02}", option)] = {{"type", "literal"}, {"children", {{"value", argument}}}};
        }
        children[fmt::format("command{:04}", command)] = {{"type", "literal"}, {"children", options}};
    }
    return Json{{"type", "root"}, {"children", children}};
}

struct Fixture {
    // Writes the report and reads it back, so that the parser gets the very bytes stored on disk
    // and not a second rendering of the tree.
    Fixture() {
        (void)ruvo::server::write_command_report(dir.path(), "1.20.1", command_tree(3'000'000));
        bytes = ruvo::core::read_file_bytes(dir / std::string(ruvo::server::command_report_file)).value();
    }
    ruvo::test::TempDir dir;
    std::string bytes;
};

// Built at the first call and shared from then on. Callers fetch it before their timed loop, which
// keeps the building out of the figures.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_CommandHints(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        // Both words exist in the tree, as names are padded with zeros to four and two digits.
        // Keep them in step with `command_tree`.
        auto hints = ruvo::server::command_hints_for_version(f.dir.path(), "1.20.1", "command0001 option01 ");
        benchmark::DoNotOptimize(hints);
    }
}

void BM_NlohmannParse(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        auto value = nlohmann::json::parse(f.bytes);
        benchmark::DoNotOptimize(value);
    }
}

BENCHMARK(BM_CommandHints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);

}  // namespace

// Written out instead of using the library's main, because the ratio is printed after the
// registered benchmarks. The goal is only printed: missing it does not change the exit code.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Returns the total of ten calls. Both sides make ten, so dividing the totals gives the ratio
    // per call.
    auto time = [](auto&& fn) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 10; ++i) fn();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // When a filter skips both benchmarks, this call builds the tree, still before any timing.
    auto& f = fixture();
    const double ours = time([&] { (void)ruvo::server::command_hints_for_version(f.dir.path(), "1.20.1", "command0001 "); });
    const double parse = time([&] { benchmark::DoNotOptimize(nlohmann::json::parse(f.bytes)); });
    fmt::print("command_hints / nlohmann parse = {:.2f} ({} bytes; goal <= 1.5)\n", ours / parse, f.bytes.size());
    benchmark::Shutdown();
}
