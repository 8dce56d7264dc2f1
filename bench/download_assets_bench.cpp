// Cold download of 4,000 small asset objects from a loopback server, each checked by SHA-1:
// `download_assets` with 24 downloads in flight next to `aria2c -j24` on the same list with
// its own SHA-1 checks. Both fetch into empty folders from the same server in one run; the best
// of the runs each is printed with the ratio.
// Usage: bench_download_assets [objects, 4000] [runs, 3]   (aria2c must be on PATH)

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <fmt/format.h>

#include "core/digest.hpp"
#include "core/http/clients.hpp"
#include "core/runtime_asio.hpp"
#include "platform/process.hpp"
#include "support/fake_http_server.hpp"
#include "support/recording_app_handle.hpp"
#include "support/temp_dir.hpp"
#include "versions/files/download_assets.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using ruvo::versions::DownloadItem;

// The same objects described twice, once for each downloader. Both forms must stay in step, or the
// two timings would cover different work.
struct AssetSet {
    std::vector<DownloadItem> items;  // paths relative to the destination folder
    std::string aria2_list;
};

// Objects of 1 to 24 KiB of random bytes, named by their SHA-1 as in the asset store.
AssetSet publish_assets(ruvo::test::FakeHttpServer& server, int count) {
    // A fixed seed repeats the same sizes and bytes from one start of the benchmark to the next,
    // so results can be compared.
    std::mt19937_64 random(2026);
    std::uniform_int_distribution<std::size_t> length(1024, 24 * 1024);
    AssetSet set;
    for (int i = 0; i < count; ++i) {
        std::string body(length(random), '\0');
        for (char& c : body) c = static_cast<char>(random());
        const std::string hash = ruvo::core::digest_hex(body, "sha1").value();
        // The first two hex digits name the folder: a hash starting "ab12" is stored as
        // "ab/ab12...". The same relative path serves as the server's route and as the place on
        // disk.
        const std::string relative = fmt::format("{}/{}", hash.substr(0, 2), hash);
        server.route("GET", "/" + relative, {.body = body});
        set.items.push_back({.url = server.url("/" + relative), .path = relative, .sha1 = hash, .size = body.size()});
        // In aria2c's input format, a URL line is followed by its options, each on a line that
        // must begin with white space. The out path is taken relative to the folder given with -d.
        set.aria2_list += fmt::format("{}\n  out={}\n  checksum=sha-1={}\n", server.url("/" + relative), relative, hash);
    }
    return set;
}

double ours_once(const AssetSet& set, const fs::path& into) {
    std::vector<DownloadItem> items = set.items;
    // Only this copy of the list gets absolute paths, so the shared set stays relative and can be
    // used for the next run's folder.
    for (auto& item : items) item.path = into / item.path;
    ruvo::test::RecordingAppHandle app;
    std::promise<ruvo::Result<void>> outcome;
    const auto started = Clock::now();
    // The lambda captures nothing and takes all it needs as parameters, because those live in the
    // coroutine's frame while captures would vanish with the temporary closure. The handle and the
    // promise are passed by reference, which works because this function blocks on the future
    // below before they go out of scope.
    ruvo::core::spawn_awaitable([](ruvo::test::RecordingAppHandle& handle, std::vector<DownloadItem> list,
                                   std::promise<ruvo::Result<void>>& out) -> boost::asio::awaitable<void> {
        out.set_value(co_await ruvo::versions::download_assets(handle, ruvo::core::http::shared_http_client(),
                                                               std::move(list), "assets", 24, 0.55F, 0.36F));
    }(app, std::move(items), outcome));
    // Waits for the coroutine's result, so the clock is read only after the whole list is done. A
    // failure is printed, and the time is still returned.
    auto result = outcome.get_future().get();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (!result) fmt::print(stderr, "download_assets failed: {}\n", result.error());
    return seconds;
}

// The time runs from before the spawn until the process has exited, so it includes aria2c's
// startup, its reading of the list and its checksum work. Its -j24 matches the 24 passed to
// download_assets.
double aria2_once(const fs::path& list, const fs::path& into) {
    ruvo::platform::Command command{
        .program = "aria2c",
        .args = {"-j24", "--check-integrity=true", "--file-allocation=none", "--allow-overwrite=true",
                 "--auto-file-renaming=false", "--console-log-level=warn", "--summary-interval=0",
                 "--download-result=hide", "--quiet=true", "-d", into.string(), "-i", list.string()},
        .stdout_mode = ruvo::platform::Stdio::null,
    };
    const auto started = Clock::now();
    auto child = ruvo::platform::spawn(command);
    if (!child) {
        fmt::print(stderr, "aria2c could not start: {}\n", child.error());
        return 0;
    }
    auto status = child->wait();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (!status || !status->is_success()) fmt::print(stderr, "aria2c failed\n");
    return seconds;
}

std::size_t files_below(const fs::path& folder) {
    std::size_t count = 0;
    // Directories are walked but not counted: "ab/ab12..." adds 1, not 2. The folder must exist,
    // since this iterator's constructor throws otherwise.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) count += entry.is_regular_file() ? 1 : 0;
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::stoi(argv[1]) : 4000;
    const int runs = argc > 2 ? std::stoi(argv[2]) : 3;
    ruvo::test::FakeHttpServer server;
    const AssetSet set = publish_assets(server, count);
    ruvo::test::TempDir work;
    const fs::path list = work / "aria2-input.txt";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // list before any aria2c process reads it.
    std::ofstream(list) << set.aria2_list;

    double best_ours = 1e9;
    double best_aria2 = 1e9;
    for (int run = 0; run < runs; ++run) {
        // Each run gets its own folder names, so neither downloader finds files from an earlier
        // run that it could keep instead of fetching.
        const fs::path ours_dir = work / fmt::format("ours-{}", run);
        const fs::path aria2_dir = work / fmt::format("aria2-{}", run);
        best_ours = std::min(best_ours, ours_once(set, ours_dir));
        best_aria2 = std::min(best_aria2, aria2_once(list, aria2_dir));
        if (files_below(ours_dir) != set.items.size() || files_below(aria2_dir) != set.items.size()) {
            fmt::print(stderr, "run {}: ours {} files, aria2c {} files of {}\n", run, files_below(ours_dir),
                       files_below(aria2_dir), set.items.size());
        }
        // Frees the space before the next run: 4,000 objects averaging about 12.5 KiB come to
        // roughly 50 MB for each downloader.
        fs::remove_all(ours_dir);
        fs::remove_all(aria2_dir);
    }
    // A ratio below 1 means download_assets was faster: 0.9 s against 1.2 s prints 0.75. The two
    // best times may come from different runs.
    fmt::print("{} objects: download_assets {:.3f} s, aria2c -j24 {:.3f} s, ratio {:.2f} (ours / aria2c, best of {})\n",
               count, best_ours, best_aria2, best_ours / best_aria2, runs);
    return 0;
}
