// One 30,000,000-byte default video from a loopback fake sending at full speed: the downloader
// (its rate cap of 1,500,000 bytes a second) beside `curl --limit-rate 1500000` of the same file
// from the same fake. Each runs in a child process of its own, so the CPU time of either is its
// own and never the fake's; the wall-time ratio should be 0.9-1.1, the CPU ratio at most 2.
// Usage: bench_default_video_download [bytes, 30000000] [runs, 1]   (curl must be on PATH)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "media/video_transfer.hpp"
#include "support/fake_http_server.hpp"
#include "support/recording_app_handle.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Timing {
    double wall = 0;
    double cpu = 0;
    bool ok = false;
};

double cpu_seconds(const rusage& usage) {
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs `work` in a forked child and gives its wall and CPU time.
template <class Work>
Timing in_child(Work work) {
    const auto started = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) _exit(work() ? 0 : 1);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    return {.wall = std::chrono::duration<double>(Clock::now() - started).count(),
            .cpu = cpu_seconds(usage),
            .ok = WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

Timing ours_once(const std::string& url, const fs::path& data, std::uint64_t size) {
    return in_child([&] {
        ruvo::test::RecordingAppHandle app(data);
        const auto fetched = ruvo::media::download_video_file(app, data, "Bench.mp4", url, ruvo::media::DownloaderTuning{});
        if (!fetched) std::fprintf(stderr, "download_video_file: %s\n", fetched.error().c_str());
        return fetched && *fetched == size;
    });
}

Timing curl_once(const std::string& url, const fs::path& into) {
    return in_child([&] {
        ::execlp("curl", "curl", "--silent", "--fail", "--limit-rate", "1500000", "-o", into.c_str(), url.c_str(),
                 static_cast<char*>(nullptr));
        return false;
    });
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t size = argc > 1 ? std::stoull(argv[1]) : 30'000'000;
    const int runs = argc > 2 ? std::stoi(argv[2]) : 1;
    std::string video(size, '\0');
    for (std::uint64_t i = 0; i < size; ++i) video[i] = static_cast<char>(i * 131 % 251);
    ruvo::test::FakeHttpServer server;
    server.route("GET", "/backend/videos/Bench.mp4", {.body = video});
    const std::string url = server.url("/backend/videos/Bench.mp4");

    ruvo::test::TempDir work;
    Timing ours{.wall = 1e9, .cpu = 1e9}, curl{.wall = 1e9, .cpu = 1e9};
    for (int run = 0; run < runs; ++run) {
        const fs::path data = work / fmt::format("data-{}", run);
        fs::create_directories(data / "default-videos");
        const auto a = ours_once(url, data, size);
        const auto b = curl_once(url, work / fmt::format("curl-{}.mp4", run));
        if (!a.ok || !b.ok) fmt::print(stderr, "run {}: ours {}, curl {}\n", run, a.ok ? "ok" : "failed", b.ok ? "ok" : "failed");
        if (a.wall < ours.wall) ours = a;
        if (b.wall < curl.wall) curl = b;
        fs::remove_all(data);
    }
    fmt::print("{} bytes: downloader {:.2f} s wall, {:.3f} s CPU; curl --limit-rate 1500000 {:.2f} s wall, {:.3f} s CPU; "
               "wall ratio {:.2f}, CPU ratio {:.2f} (ours / curl, best of {})\n",
               size, ours.wall, ours.cpu, curl.wall, curl.cpu, ours.wall / curl.wall, ours.cpu / curl.cpu, runs);
    // curl 7.88 overshoots its --limit-rate on loopback; the cap's own time shows which side is off.
    const double capped = static_cast<double>(size) / 1'500'000;
    fmt::print("at the cap {:.2f} s: downloader {:.2f} MB/s ({:.2f} of the cap's time), curl {:.2f} MB/s ({:.2f})\n", capped,
               size / ours.wall / 1e6, ours.wall / capped, size / curl.wall / 1e6, curl.wall / capped);
    return 0;
}
