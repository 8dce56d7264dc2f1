// The interface mod's installer against common tools, in one run:
//  - a 200 MB jar downloaded by `install_ruvoui_external` from a loopback HTTPS fake of the
//    maker's site beside `curl -o` of the same address (goal: at most 1.3 times curl's time), with
//    the growth of peak memory during our download (goal: flat, far below the jar's size);
//  - `is_routine_ruvoui_line` over 100,000 game lines beside a plain
//    `string_view::find("[RuvoUI")` loop (goal: at most 1.5 times).
// Usage: bench_ruvoui [megabytes, 200] [runs, 3]   (curl must be on PATH)

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/digest.hpp"
#include "core/runtime_asio.hpp"
#include "launch/basics/preparation.hpp"
#include "mods/basics/ruvoui_lines.hpp"
#include "mods/ruvoui_install.hpp"
#include "platform/process.hpp"
#include "support/fake_http_server.hpp"
#include "support/recording_app_handle.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Reads the process's high-water mark of resident memory, which Linux gives in KiB. It never
// falls, so the difference of two readings shows only growth beyond the earlier peak, and memory
// reused below that peak does not appear.
long peak_rss_kib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Times one install from a cold start. The mods folder, the cache and the state file go first, so
// that an earlier run's jar cannot stand in for the download. Three parent_path steps lead from
// temp/.minecraft/cloud-mods/bench back to temp, so a change to the depth of `mods` must be
// matched here.
double ours_once(const std::shared_ptr<ruvo::test::RecordingAppHandle>& app, const fs::path& mods,
                 const ruvo::mods::RuvoUiExternalSpec& spec) {
    fs::remove_all(mods);
    fs::remove_all(mods.parent_path().parent_path().parent_path() / "RUVO" / "ruvoui-cache");
    fs::remove(mods.parent_path().parent_path().parent_path() / "RUVO" / "ruvoui-external-state.json");
    std::promise<ruvo::Result<ruvo::mods::RuvoUiEnsureResult>> outcome;
    const auto started = Clock::now();
    // The lambda captures nothing and takes everything as parameters, because those are copied
    // into the coroutine frame while the lambda object itself dies at the end of this statement.
    // `outcome` is passed by pointer and lives on this stack, which the blocking get below holds
    // until the value is set.
    ruvo::core::spawn_awaitable(
        [](std::shared_ptr<ruvo::test::RecordingAppHandle> handle, std::string folder, ruvo::mods::RuvoUiExternalSpec request,
           std::promise<ruvo::Result<ruvo::mods::RuvoUiEnsureResult>>* out) -> boost::asio::awaitable<void> {
            out->set_value(co_await ruvo::mods::install_ruvoui_external(handle, folder, request, {}));
        }(app, mods.string(), spec, &outcome));
    auto result = outcome.get_future().get();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (!result || result->status != ruvo::mods::RuvoUiStatus::installed) {
        fmt::print(stderr, "install failed: {}\n", result ? result->error.value_or("?") : result.error());
    }
    return seconds;
}

// Times one curl process from spawn to exit. --resolve sends ruvo.test to the loopback port
// without DNS, --cacert makes curl accept the test certificate, and --fail turns an HTTP error
// status into a failing exit. The old copy is removed before the clock starts.
double curl_once(const ruvo::test::FakeHttpServer& site, const std::string& url, const fs::path& out) {
    fs::remove(out);
    ruvo::platform::Command command{
        .program = "curl",
        .args = {"-sS", "--fail", "--cacert", ruvo::test::TestCa::shared().certificate_file().string(), "--resolve",
                 fmt::format("ruvo.test:{}:127.0.0.1", site.port()), "-o", out.string(), url},
    };
    const auto started = Clock::now();
    auto child = ruvo::platform::spawn(command);
    if (!child) {
        fmt::print(stderr, "curl could not start: {}\n", child.error());
        // A zero becomes the best curl time, for which the caller prints a ratio of 0.00 instead
        // of dividing.
        return 0;
    }
    auto status = child->wait();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (!status || !status->is_success()) fmt::print(stderr, "curl failed\n");
    return seconds;
}

void download_bench(std::size_t megabytes, int runs) {
    ruvo::test::TempDir temp;
    ruvo::test::ScopedEnv appdata("APPDATA", temp.path().c_str());
    ruvo::test::FakeHttpServer site({.https = true, .hosts = {"ruvo.test", "www.ruvo.test"}});
    ruvo::test::ScopedEndpoints endpoints([&](ruvo::core::http::Endpoints& e) {
        site.apply_to(e);
        e.maker_site = site.origin();
    });
    std::string jar(megabytes << 20, '\0');
    // A fixed pattern, the same in every run: bits 13 to 20 of the product, so bytes 0, 1 and 2
    // are 0, 187 and 119. It repeats every 2 MiB.
    for (std::size_t i = 0; i < jar.size(); ++i) jar[i] = static_cast<char>((i * 2654435761U) >> 13);
    const std::string digest = ruvo::core::digest_hex(jar, "sha256").value();
    site.route("GET", "/ruvoui/big.jar", {.body = jar});
    // Size and digest come from the very bytes the site serves, so they must be taken after the
    // jar is filled.
    const ruvo::mods::RuvoUiExternalSpec spec{.version = "bench",
                                              .filename = "ruvoui-bench.jar",
                                              .url = site.url("/ruvoui/big.jar"),
                                              .minecraft = "1.21.1",
                                              .size = jar.size(),
                                              .sha256 = digest};
    auto app = std::make_shared<ruvo::test::RecordingAppHandle>(temp / "RUVO");
    const fs::path mods = temp / ".minecraft/cloud-mods/bench";
    double ours = 1e9;
    double curl = 1e9;
    // The fake's own buffers reach their peak in a first fetch by curl, so the growth measured
    // afterwards is what our download adds.
    curl = curl_once(site, spec.url, temp / "curl.jar");
    const long before = peak_rss_kib();
    for (int run = 0; run < runs; ++run) {
        ours = std::min(ours, ours_once(app, mods, spec));
        curl = std::min(curl, curl_once(site, spec.url, temp / "curl.jar"));
    }
    // curl runs as a child process, whose memory RUSAGE_SELF leaves out; the fake site runs in
    // this process and is counted.
    const long growth = peak_rss_kib() - before;
    fmt::print("{} MB jar: install_ruvoui_external {:.3f} s, curl -o {:.3f} s, ratio {:.2f} (goal <= 1.3); "
               "peak memory grew {} KiB during the runs (jar {} KiB)\n",
               megabytes, ours, curl, curl > 0 ? ours / curl : 0.0, growth, jar.size() >> 10);
}

// Every block of 50 lines holds three marked ones, so 100,000 lines give 2,000 of each marked
// kind, 6,000 in all for the plain find, and 94,000 ordinary lines.
std::vector<std::string> game_lines() {
    std::vector<std::string> lines;
    for (int i = 0; i < 100000; ++i) {
        switch (i % 50) {
        case 0: lines.push_back(fmt::format("[12:00:{:02}] [Render thread/INFO]: [RuvoUI] Friends sync OK. Friends={}", i % 60, i % 7)); break;
        case 1: lines.push_back("[12:00:00] [RuvoUI-IPC] GET http://127.0.0.1:17474/friends"); break;
        case 2: lines.push_back("[12:00:00] [RuvoUI] Connection failed: timeout"); break;
        default:
            lines.push_back(fmt::format("[12:00:{:02}] [Server thread/INFO]: Preparing spawn area: {}% of chunk {}",
                                        i % 60, i % 100, i));
        }
    }
    return lines;
}

// Keeps the fastest pass, the one least disturbed by other work. `hits` is the count of a single
// pass, not a sum, and handing it out keeps the tested results in use, so the loop cannot be
// optimised away.
template <class Test>
double best_seconds(const std::vector<std::string>& lines, int runs, Test test, std::size_t& hits) {
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        std::size_t count = 0;
        const auto started = Clock::now();
        for (const auto& line : lines) count += test(line) ? 1 : 0;
        best = std::min(best, std::chrono::duration<double>(Clock::now() - started).count());
        hits = count;
    }
    return best;
}

void lines_bench(int runs) {
    const auto lines = game_lines();
    std::size_t ours_hits = 0;
    std::size_t find_hits = 0;
    // Passes over the lines are short, so each test gets ten times the download runs: 30 by
    // default.
    const double ours = best_seconds(lines, runs * 10, [](const std::string& line) { return ruvo::mods::is_routine_ruvoui_line(line); }, ours_hits);
    const double find = best_seconds(
        lines, runs * 10, [](const std::string& line) { return std::string_view(line).find("[RuvoUI") != std::string_view::npos; },
        find_hits);
    fmt::print("100000 lines: is_routine_ruvoui_line {:.6f} s ({} routine), find(\"[RuvoUI\") {:.6f} s ({} marked), "
               "ratio {:.2f} (goal <= 1.5)\n",
               ours, ours_hits, find, find_hits, find > 0 ? ours / find : 0.0);
}

}  // namespace

// Both goals are only printed, and the exit code does not depend on them. For example, arguments
// 50 and 5 give a 50 MB jar, 5 timed downloads per tool and 50 passes per line test.
int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 200;
    const int runs = argc > 2 ? std::stoi(argv[2]) : 3;
    lines_bench(runs);
    download_bench(megabytes, runs);
    return 0;
}
