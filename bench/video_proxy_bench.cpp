// The local video proxy before an upstream of our own HTTP server that streams one file, for
// bench/video_proxy.sh: prints the upstream's and the proxy's address of the file, serves until
// standard input ends, then prints the process's resident memory when serving began and its peak.
//   bench_video_proxy FILE

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include <fmt/format.h>

#include "core/http/endpoints.hpp"
#include "core/http_server.hpp"
#include "core/runtime.hpp"
#include "media/video_proxy.hpp"

namespace {

namespace fs = std::filesystem;
namespace server = ruvo::core::http_server;

// "VmRSS" or "VmHWM" of this process, in KiB.
long memory_kib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

server::Response stream_file(const fs::path& file) {
    server::Response answer{.status = 200};
    answer.headers.add("Content-Type", "video/mp4");
    answer.headers.add("Content-Length", std::to_string(fs::file_size(file)));
    answer.stream = [file](server::BodyWriter& writer) {
        std::ifstream in(file, std::ios::binary);
        std::string chunk(256 * 1024, '\0');
        while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
            if (!writer.write(std::string_view(chunk.data(), static_cast<std::size_t>(in.gcount())))) return;
        }
    };
    return answer;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: bench_video_proxy FILE\n", stderr);
        return 2;
    }
    const fs::path file = fs::absolute(argv[1]);
    auto upstream = server::Server::bind("127.0.0.1", 0);
    if (!upstream) {
        std::cerr << upstream.error() << "\n";
        return 1;
    }
    server::Router router;
    router.get("/backend/videos/:name", [file](server::Request&) { return stream_file(file); });
    (*upstream)->serve(std::move(router));

    auto endpoints = ruvo::core::http::endpoints();
    endpoints.maker_backend = fmt::format("http://127.0.0.1:{}", (*upstream)->local_port());
    ruvo::core::http::set_endpoints(endpoints);
    const fs::path data_dir = fs::temp_directory_path() / fmt::format("ruvo-proxy-bench-{}", ::getpid());
    auto proxy = ruvo::media::VideoProxy::start([data_dir] { return data_dir; });
    if (!proxy) {
        std::cerr << proxy.error() << "\n";
        return 1;
    }

    const long before = memory_kib("VmRSS");
    fmt::print("{}/backend/videos/clip.mp4\n{}\n", endpoints.maker_backend,
               ruvo::media::video_proxy_address((*proxy)->port(), "clip.mp4"));
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
    }
    fmt::print("rss_kib_at_start={} rss_kib_peak={}\n", before, memory_kib("VmHWM"));
    std::fflush(stdout);
    proxy->reset();
    upstream->reset();
    ruvo::core::stop_runtime();
    return 0;
}
