// The official server install of a 256 MiB jar from the loopback fake of Mojang's hosts, next to
// `curl -so` and `sha1sum` fetching and checking the same jar, and the install's peak RSS next
// to the install of a 1 MiB jar. Each install runs in a fresh child (this program with
// --install) so that the fake's copy of the jar stays out of its RSS.
// Usage: bench_server_install [jar MiB, 256] [runs, 3]   (curl and sha1sum must be on PATH)
// Goals: time ratio <= 1.2, RSS ratio <= 1.1.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/http/endpoints.hpp"
#include "platform/process.hpp"
#include "server/process/install_official.hpp"
#include "support/fake_mojang_services.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int install_in_this_process(const fs::path& server_dir, const fs::path& endpoints_file) {
    auto record = ruvo::core::http::read_endpoints_file(endpoints_file);
    if (!record) {
        fmt::print(stderr, "endpoints: {}\n", record.error());
        return 2;
    }
    ruvo::core::http::set_endpoints(*record);
    auto installed = ruvo::server::install_official_files(
        {.version = "1.20.1",
         .server_dir = server_dir,
         .port = 25565,
         .log = [](std::string) {},
         .config_json = [](const ruvo::server::InstalledJar& jar) -> ruvo::Result<std::string> { return jar.sha1; }});
    if (!installed) {
        fmt::print(stderr, "install: {}\n", installed.error());
        return 1;
    }
    return 0;
}

struct Run {
    double seconds = 0;
    long max_rss_kib = 0;
    bool ok = false;
};

Run timed_child(const std::string& program, std::vector<std::string> args) {
    const auto started = Clock::now();
    auto child = ruvo::platform::spawn({.program = program, .args = std::move(args)});
    if (!child) return {};
    auto status = child->wait();
    Run run{.seconds = std::chrono::duration<double>(Clock::now() - started).count()};
    run.ok = status && status->is_success();
    struct rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);  // the largest of the children reaped so far
    run.max_rss_kib = usage.ru_maxrss;
    return run;
}

std::string random_jar(const fs::path& file, std::size_t bytes) {
    std::mt19937_64 random(7);
    std::string body(bytes, '\0');
    for (std::size_t i = 0; i + 8 <= bytes; i += 8) {
        const auto word = random();
        std::memcpy(body.data() + i, &word, 8);
    }
    std::ofstream(file, std::ios::binary) << body;
    return body;
}

// The install measured alone in a child; the children's peak RSS only ever grows, so the small
// jar goes first.
Run install_child(const std::string& self, const fs::path& work, const fs::path& endpoints, const std::string& name) {
    const fs::path dir = work / "servers" / name;
    auto run = timed_child(self, {"--install", dir.string(), endpoints.string()});
    fs::remove_all(dir);
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--install") return install_in_this_process(argv[2], argv[3]);
    const std::size_t mib = argc > 1 ? std::stoul(argv[1]) : 256;
    const int runs = argc > 2 ? std::stoi(argv[2]) : 3;
    const std::string self = fs::canonical("/proc/self/exe").string();
    ruvo::test::TempDir work;

    auto measure = [&](std::size_t jar_mib, bool with_curl) {
        random_jar(work / "server.jar", jar_mib << 20);
        ruvo::test::FakeMojangServices mojang({.server_jar = work / "server.jar", .default_port = true});
        ruvo::core::http::Endpoints record = ruvo::core::http::endpoints();
        mojang.apply_to(record);
        nlohmann::json file{{"mojang_meta", record.mojang_meta},
                            {"host_map", record.host_map},
                            {"extra_ca_file", record.extra_ca_file.string()}};
        const fs::path endpoints = work / "endpoints.json";
        std::ofstream(endpoints) << file.dump();
        Run best{.seconds = 1e9};
        for (int i = 0; i < runs; ++i) {
            auto run = install_child(self, work.path(), endpoints, fmt::format("s{}-{}", jar_mib, i));
            if (!run.ok) fmt::print(stderr, "install of {} MiB failed\n", jar_mib);
            best.seconds = std::min(best.seconds, run.seconds);
            best.max_rss_kib = run.max_rss_kib;
        }
        double curl_best = 1e9;
        if (with_curl) {
            std::string port;
            for (const auto& entry : record.host_map) {
                if (entry.starts_with("piston-data.mojang.com:")) port = entry.substr(entry.find(':') + 1);
            }
            const std::string url = mojang.origin("piston-data.mojang.com") + mojang.server_jar_path("1.20.1");
            for (int i = 0; i < runs; ++i) {
                const std::string script = fmt::format(
                    "curl -so '{0}/curl.jar' --cacert '{1}' --connect-to piston-data.mojang.com:443:127.0.0.1:{2} '{3}' "
                    "&& sha1sum '{0}/curl.jar' >/dev/null",
                    work.path().string(), record.extra_ca_file.string(), port, url);
                const auto run = timed_child("/bin/sh", {"-c", script});
                if (!run.ok) fmt::print(stderr, "curl failed\n");
                curl_best = std::min(curl_best, run.seconds);
            }
        }
        return std::pair{best, curl_best};
    };

    const auto [small, unused] = measure(1, false);
    (void)unused;
    const auto [large, curl] = measure(mib, true);
    fmt::print("{} MiB jar: install {:.3f} s, curl + sha1sum {:.3f} s, ratio {:.2f} (goal <= 1.2, best of {})\n", mib,
               large.seconds, curl, large.seconds / curl, runs);
    fmt::print("peak RSS: {} MiB jar {} KiB, 1 MiB jar {} KiB, ratio {:.2f} (goal <= 1.1)\n", mib, large.max_rss_kib,
               small.max_rss_kib, static_cast<double>(large.max_rss_kib) / static_cast<double>(small.max_rss_kib));
    return 0;
}
