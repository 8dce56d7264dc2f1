// A warm launch preparation, stages [1/7] to [6/7], of a modern-size version (the published
// 1.20.1 with extra small libraries, about 100 active, and 4,000 assets) from a loopback fake of
// the game's hosts, beside an lstat walk of the same files. Both run in one process on one
// machine; the best of the runs each is printed with the ratio and the requests per warm run.
// Usage: bench_launch_preparation [runs, 5]

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <fmt/format.h>

#include "core/http/clients.hpp"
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

constexpr int extra_libraries = 50;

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

std::vector<fs::path> prepared_files(const fs::path& app_data) {
    std::vector<fs::path> files;
    for (const char* folder : {"versions", "libraries", "assets"}) {
        for (const auto& entry : fs::recursive_directory_iterator(app_data / folder)) {
            if (entry.is_regular_file()) files.push_back(entry.path());
        }
    }
    return files;
}

// More small active libraries, so the record is the size of a current one.
void add_libraries(ruvo::test::FakeMojangServices& mojang) {
    for (int i = 0; i < extra_libraries; ++i) {
        const std::string path = fmt::format("org/example/extra{0}/1.0/extra{0}-1.0.jar", i);
        // Distinct small bodies; the class path never opens them.
        const std::string jar = fmt::format("extra library {} {}", i, std::string(512, 'x'));
        mojang.publish(ruvo::test::FakeMojangServices::library_path(path), jar);
    }
    mojang.edit_version("1.20.1", [&](Json& record) {
        for (int i = 0; i < extra_libraries; ++i) {
            const std::string path = fmt::format("org/example/extra{0}/1.0/extra{0}-1.0.jar", i);
            const std::string bytes = mojang.served(ruvo::test::FakeMojangServices::library_path(path));
            record["libraries"].push_back(Json{
                {"name", fmt::format("org.example:extra{}:1.0", i)},
                {"downloads",
                 {{"artifact",
                   {{"path", path},
                    {"url", mojang.origin(ruvo::test::mojang_hosts::libraries) + ruvo::test::FakeMojangServices::library_path(path)},
                    {"sha1", ""},
                    {"size", bytes.size()}}}}}});
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    ruvo::test::TempDir temp;
    ruvo::test::FakeMojangServices mojang({.asset_count = 4000});
    add_libraries(mojang);
    ruvo::test::ScopedEndpoints endpoints([&](ruvo::core::http::Endpoints& record) {
        ruvo::test::close_every_endpoint(record);
        mojang.apply_to(record);
    });
    const fs::path app_data = temp / "RUVO";
    std::printf("cold preparation: %.2f s\n", prepare_once(app_data));
    const auto files = prepared_files(app_data);

    double ours = 1e9;
    double walk = 1e9;
    std::size_t requests = 0;
    for (int i = 0; i < runs; ++i) {
        mojang.clear_journal();
        ours = std::min(ours, prepare_once(app_data));
        requests = mojang.request_paths().size();
        walk = std::min(walk, lstat_walk_once(files));
    }
    std::printf("files: %zu\nwarm preparation: %.4f s (%zu request(s) per run)\nlstat walk: %.4f s\n", files.size(),
                ours, requests, walk);
    std::printf("ratio: %.2f (goal: within 2x)\n", ours / walk);
    return 0;
}
