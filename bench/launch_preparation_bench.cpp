// A launch preparation, stages [1/7] to [6/7], of a modern-size version with real-size files (the
// published 1.20.1 with a 25 MB client jar and 60 more libraries of 100 MB in all, 4,000 assets)
// from a loopback fake of the game's hosts. Warm: every file present and stamped, against an lstat
// walk of the same files. Cold: every file present but no stamps, so each jar is hashed, against
// `sha1sum` of the files it hashes. All in one process on one machine, the page cache warm. The
// two sides of each figure run in interleaved rounds, each round in the other order than the one
// before, so neither side alone finds the caches the other warmed; the medians are printed with
// their ratio, the range of the rounds' own ratios, the requests per warm run and the load.
// Usage: bench_launch_preparation [rounds, 15]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <fmt/format.h>

#include "core/digest.hpp"
#include "core/http/clients.hpp"
#include "launch/file_stamps.hpp"
#include "launch/game_file_stages.hpp"
#include "launch/launch_context.hpp"
#include "support/fake_mojang_services.hpp"
#include "support/recording_app_handle.hpp"
#include "support/runtime_task.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;

constexpr int extra_libraries = 60;
constexpr std::size_t extra_library_bytes = 100U << 20;
constexpr std::size_t client_jar_bytes = 25U << 20;

std::string random_bytes(std::size_t size, unsigned seed) {
    std::mt19937_64 generator(seed);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t word = generator();
        std::memcpy(bytes.data() + i, &word, 8);
    }
    return bytes;
}

// The six stages on one context, as the pipeline runs them for a launch without a modpack.
boost::asio::awaitable<ruvo::Result<void>> prepare(ruvo::launch::LaunchContext& launch) {
    using namespace ruvo::launch;
    ruvo::Result<void> step = co_await run_manifest_stage(launch);
    if (step) step = co_await run_version_json_stage(launch);
    if (step) step = co_await run_client_jar_stage(launch);
    if (step) step = co_await run_libraries_stage(launch);
    if (step) step = co_await run_asset_index_stage(launch);
    if (step) step = co_await run_assets_stage(launch);
    co_return step;
}

double prepare_once(const fs::path& app_data) {
    ruvo::test::RecordingAppHandle app(app_data);
    std::vector<std::string> log;
    ruvo::launch::LaunchContext launch{.app = app,
                                       .log = log,
                                       .client = ruvo::core::http::shared_http_client(),
                                       .version_id = "1.20.1",
                                       .folders = ruvo::launch::launch_folders(app_data, app_data / "game",
                                                                               app_data / "game/ruvo", "1.20.1")};
    (void)ruvo::launch::create_launch_folders(launch.folders);
    const auto start = Clock::now();
    auto done = ruvo::test::start_on_runtime(prepare(launch)).get();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!done) {
        std::fprintf(stderr, "preparation failed: %s\n", done.error().c_str());
        std::exit(1);
    }
    return seconds;
}

// The stamps and the asset index's compact copy: without them every jar is hashed again.
void forget_stamps(const fs::path& app_data) {
    fs::remove(app_data / "game/ruvo" / ruvo::launch::file_stamps_name);
    fs::remove_all(app_data / "game/ruvo/asset_objects");
}

// lstat of every regular file below the folders a warm preparation looks at.
double lstat_walk_once(const std::vector<fs::path>& files) {
    const auto start = Clock::now();
    struct stat info {};
    std::size_t seen = 0;
    for (const auto& file : files) seen += ::lstat(file.c_str(), &info) == 0 ? 1 : 0;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (seen != files.size()) std::fprintf(stderr, "lstat missed %zu files\n", files.size() - seen);
    return seconds;
}

double sha1sum_once(const std::vector<fs::path>& files, const fs::path& list) {
    {
        std::ofstream out(list);
        for (const auto& file : files) out << file.string() << '\0';
    }
    const std::string command = fmt::format("xargs -0 sha1sum < '{}' > /dev/null", list.string());
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "sha1sum failed\n");
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<fs::path> prepared_files(const fs::path& app_data) {
    std::vector<fs::path> files;
    for (const char* folder : {"versions", "libraries", "assets"}) {
        for (const auto& entry : fs::recursive_directory_iterator(app_data / folder)) {
            if (entry.is_regular_file()) files.push_back(entry.path());
        }
    }
    return files;
}

// The files a preparation without stamps reads whole: every file but the asset objects.
std::vector<fs::path> hashed_files(const std::vector<fs::path>& files, const fs::path& app_data) {
    std::vector<fs::path> hashed;
    const std::string objects = (app_data / "assets/objects").string();
    for (const auto& file : files) {
        if (!file.string().starts_with(objects)) hashed.push_back(file);
    }
    return hashed;
}

// More active libraries of real size, so the record and its jars weigh what a current one does.
void add_libraries(ruvo::test::FakeMojangServices& mojang) {
    std::vector<std::string> sha1s;
    for (int i = 0; i < extra_libraries; ++i) {
        const std::string path = fmt::format("org/example/extra{0}/1.0/extra{0}-1.0.jar", i);
        std::string jar = random_bytes(extra_library_bytes / extra_libraries, static_cast<unsigned>(i + 1));
        sha1s.push_back(ruvo::core::digest_hex(jar, "sha1").value());
        mojang.publish(ruvo::test::FakeMojangServices::library_path(path), std::move(jar));
    }
    mojang.edit_version("1.20.1", [&](Json& record) {
        for (int i = 0; i < extra_libraries; ++i) {
            const std::string path = fmt::format("org/example/extra{0}/1.0/extra{0}-1.0.jar", i);
            record["libraries"].push_back(Json{
                {"name", fmt::format("org.example:extra{}:1.0", i)},
                {"downloads",
                 {{"artifact",
                   {{"path", path},
                    {"url", mojang.origin(ruvo::test::mojang_hosts::libraries) + ruvo::test::FakeMojangServices::library_path(path)},
                    {"sha1", sha1s[static_cast<std::size_t>(i)]},
                    {"size", extra_library_bytes / extra_libraries}}}}}});
        }
    });
}

double median(std::vector<double> values) {
    std::ranges::sort(values);
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Seconds of our side and of its floor, one pair per round.
class Rounds {
public:
    template <class Ours, class Floor>
    void add(bool ours_first, Ours&& ours, Floor&& floor) {
        double a = 0;
        double b = 0;
        if (ours_first) {
            a = ours();
            b = floor();
        } else {
            b = floor();
            a = ours();
        }
        ours_.push_back(a);
        floor_.push_back(b);
        ratios_.push_back(a / b);
    }
    double median_ours() const { return median(ours_); }
    double median_floor() const { return median(floor_); }
    double ratio() const { return median_ours() / median_floor(); }
    double lowest_ratio() const { return std::ranges::min(ratios_); }
    double highest_ratio() const { return std::ranges::max(ratios_); }

private:
    std::vector<double> ours_;
    std::vector<double> floor_;
    std::vector<double> ratios_;
};

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    ruvo::test::TempDir temp;
    const fs::path client_jar = temp.write("client.jar", random_bytes(client_jar_bytes, 99));
    ruvo::test::FakeMojangServices mojang({.client_jar = client_jar, .asset_count = 4000});
    add_libraries(mojang);
    ruvo::test::ScopedEndpoints endpoints([&](ruvo::core::http::Endpoints& record) {
        ruvo::test::close_every_endpoint(record);
        mojang.apply_to(record);
    });
    const fs::path app_data = temp / "RUVO";
    std::printf("first preparation (downloads): %.2f s\n", prepare_once(app_data));
    const auto files = prepared_files(app_data);
    const auto hashed = hashed_files(files, app_data);

    // Stamps go only on files that settled: wait until the downloads are past that margin, then
    // one unmeasured warm run stamps them all, so every measured one finds nothing to hash.
    std::this_thread::sleep_for(ruvo::launch::FileStamps::settle_margin + std::chrono::milliseconds(500));
    (void)prepare_once(app_data);
    (void)lstat_walk_once(files);
    const fs::path store = app_data / "game/ruvo" / ruvo::launch::file_stamps_name;
    const auto stamped = fs::last_write_time(store);

    Rounds warm;
    std::size_t requests = 0;
    for (int i = 0; i < rounds; ++i) {
        mojang.clear_journal();
        warm.add(i % 2 == 0, [&] { return prepare_once(app_data); }, [&] { return lstat_walk_once(files); });
        requests = mojang.request_paths().size();
    }
    const bool rewritten = fs::last_write_time(store) != stamped;
    Rounds cold;
    for (int i = 0; i < rounds; ++i) {
        cold.add(i % 2 == 0,
                 [&] {
                     forget_stamps(app_data);
                     return prepare_once(app_data);
                 },
                 [&] { return sha1sum_once(hashed, temp / "hashed.list"); });
    }
    std::printf("files: %zu (%zu hashed when cold), %d rounds each\n", files.size(), hashed.size(), rounds);
    std::printf("cold preparation: %.4f s, sha1sum: %.4f s (medians), ratio %.2f (rounds %.2f to %.2f)\n",
                cold.median_ours(), cold.median_floor(), cold.ratio(), cold.lowest_ratio(), cold.highest_ratio());
    std::printf("warm preparation: %.4f s (%zu request(s) per run, stamp store %s), lstat walk: %.4f s (medians), "
                "ratio %.2f (rounds %.2f to %.2f; goal: within 1.3x)\n",
                warm.median_ours(), requests, rewritten ? "REWRITTEN" : "untouched", warm.median_floor(), warm.ratio(),
                warm.lowest_ratio(), warm.highest_ratio());
    std::printf("load average: %s\n", load_average().c_str());
    return 0;
}
