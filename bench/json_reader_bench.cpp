// The strict record reader against nlohmann's parser on the same ~1 MB document: the record
// reader reads straight into the records, nlohmann builds a tree. Prints the time ratio last.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/json/json.hpp"

namespace bench {

// The fields mix text, both integer signs, a flag, a map, a list and an optional, so one read goes
// through several kinds of value.
struct Item {
    std::string id;
    std::string title;
    std::uint32_t downloads = 0;
    std::int64_t size = 0;
    bool enabled = false;
    std::map<std::string, std::string> tags;
    std::vector<std::string> files;
    std::optional<std::string> note;
};

struct Catalog {
    std::string name;
    std::vector<Item> items;
};

// Ties each JSON key to the member it fills. The fallback given for "enabled" is true although the
// member itself starts as false.
constexpr auto json_fields(ruvo::json::For<Item>) {
    using namespace ruvo::json;
    return record<Item>("Item", field("id", &Item::id), field("title", &Item::title),
                        field("downloads", &Item::downloads), field("size", &Item::size),
                        field("enabled", &Item::enabled).or_value(true), field("tags", &Item::tags).or_empty(),
                        field("files", &Item::files).or_empty(), field("note", &Item::note));
}

constexpr auto json_fields(ruvo::json::For<Catalog>) {
    using namespace ruvo::json;
    return record<Catalog>("Catalog", field("name", &Catalog::name), field("items", &Catalog::items));
}

// Every value comes from the index alone, so each run parses the same bytes. One item is added per
// pass, so i runs from 0 to 2699.
std::string make_document() {
    Catalog catalog{"bench", {}};
    for (std::uint32_t i = 0; catalog.items.size() < 2700; ++i) {
        // For i = 3 this gives "mod-00003", 23757 downloads, size -314187 and enabled false. The
        // cast comes before the minus because negating the unsigned i would wrap around.
        Item item{fmt::format("mod-{:05}", i), fmt::format("A fairly ordinary mod title number {}", i),
                  i * 7919u, -static_cast<std::int64_t>(i) * 104729, i % 3 != 0, {}, {}, std::nullopt};
        item.tags = {{"loader", i % 2 ? "fabric" : "forge"}, {"side", "client"}, {"game", "1.20.1"}};
        item.files = {fmt::format("mods/mod-{}.jar", i), fmt::format("config/mod-{}.toml", i)};
        // Every fourth item, 675 in all, carries a note whose quotes and backslash must be escaped
        // in JSON and whose accented letter is not ASCII.
        if (i % 4 == 0) item.note = "caf\u00e9 \"quoted\" \\ note";
        catalog.items.push_back(std::move(item));
    }
    return ruvo::json::write_record_pretty(catalog);
}

// The text is built on the first call and kept until exit, so the benchmarks and the closing ratio
// line share one document.
const std::string& document() {
    static const std::string text = make_document();
    return text;
}

void strict_record_reader(benchmark::State& state) {
    for (auto _ : state) {
        auto catalog = ruvo::json::read_text<Catalog>(document());
        if (!catalog) state.SkipWithError(catalog.error().c_str());
        // Marks the result as used, so the compiler cannot drop the read being timed.
        benchmark::DoNotOptimize(catalog);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
}

void nlohmann_parse(benchmark::State& state) {
    for (auto _ : state) {
        auto value = nlohmann::ordered_json::parse(document());
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
}

// Builds the tree first and fills the records from it, so its time above nlohmann_parse is roughly
// what that second step costs.
void nlohmann_parse_then_value_reader(benchmark::State& state) {
    for (auto _ : state) {
        auto catalog = ruvo::json::read_value<Catalog>(nlohmann::ordered_json::parse(document()));
        benchmark::DoNotOptimize(catalog);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
}

// Finalize looks the first two up by these function names, and the times it divides are in each
// run's own unit, so both must keep the same unit.
BENCHMARK(strict_record_reader)->Unit(benchmark::kMillisecond);
BENCHMARK(nlohmann_parse)->Unit(benchmark::kMillisecond);
BENCHMARK(nlohmann_parse_then_value_reader)->Unit(benchmark::kMillisecond);

// Keeps the mean time of each benchmark to print their ratio after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // A name reported more than once keeps its last time.
        for (const auto& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto reader = times_.find("strict_record_reader");
        const auto parse = times_.find("nlohmann_parse");
        // A filter on the command line can leave out either side, and then there is no ratio to
        // print.
        if (reader == times_.end() || parse == times_.end()) return;
        // With 4 ms for the reader and 10 ms for the parser this prints 0.40x; below 1 the record
        // reader is the faster.
        fmt::print("document {} bytes; strict record reader takes {:.2f}x the time of nlohmann parse\n",
                   document().size(), reader->second / parse->second);
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has already taken the flags it knows out of argv, so whatever is left is a
    // mistake and ends the run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
