// inspect_modpack_archive on a large pack with a small index, served by a loopback fake of the
// Modrinth content host, next to `curl -o pack.zip` plus `unzip -p pack.zip modrinth.index.json`
// against the same server; prints the ratio of their mean wall times (goal: at most 1.1). Then a
// repeated inspection of the same address must make no request and create no file.
// Usage: bench_modpack_inspect [MEGABYTES]   (default 1024; smaller when the disk is short)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "core/http/clients.hpp"
#include "core/http/endpoints.hpp"
#include "mods/modpack_archive_fetch.hpp"
#include "support/fake_http_server.hpp"
#include "support/runtime_task.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int runs = 3;

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

int shell(const std::string& command) { return std::system(command.c_str()); }

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const long megabytes = argc > 1 ? std::atol(argv[1]) : 1024;
    ruvo::test::TempDir temp;
    const fs::path pack = temp / "pack.zip";
    const std::string index = R"({"formatVersion":1,"game":"minecraft","versionId":"1","name":"Bench",)"
                              R"("files":[],"dependencies":{"minecraft":"1.21","fabric-loader":"0.16"}})";
    std::ofstream(temp / "modrinth.index.json") << index;
    const std::string make = fmt::format(
        "cd '{0}' && mkdir -p overrides && head -c {1}M /dev/urandom > overrides/blob.bin && "
        "zip -q -0 pack.zip modrinth.index.json overrides/blob.bin && rm -rf overrides",
        temp.path().string(), megabytes);
    if (shell(make) != 0) return 1;

    ruvo::test::FakeHttpServer cdn({.https = true, .hosts = {"cdn.modrinth.com"}});
    cdn.route("GET", "/data/pack.mrpack", ruvo::test::FakeResponse{.body = file_bytes(pack)});
    fs::remove(pack);
    ruvo::test::ScopedEndpoints endpoints([&](ruvo::core::http::Endpoints& e) { cdn.apply_to(e); });
    const std::string address = cdn.url("/data/pack.mrpack");
    const fs::path folder = temp / "modpack-inspect";

    const std::string tool = fmt::format(
        "curl -sf --cacert '{0}' --resolve cdn.modrinth.com:{1}:127.0.0.1 -o '{2}/dl.zip' '{3}' && "
        "unzip -p '{2}/dl.zip' modrinth.index.json > /dev/null && rm -f '{2}/dl.zip'",
        ruvo::core::http::endpoints().extra_ca_file.string(), cdn.port(), temp.path().string(), address);
    double tool_total = 0;
    double ours_total = 0;
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        if (shell(tool) != 0) return 1;
        tool_total += seconds_since(start);
        start = Clock::now();
        auto answer = ruvo::test::run_on_runtime(ruvo::mods::inspect_modpack_archive_with(
            ruvo::core::http::shared_http_client(), folder, fmt::format("{}?run={}", address, run)));
        ours_total += seconds_since(start);
        if (!answer || answer->name != "Bench") {
            std::fprintf(stderr, "inspection failed: %s\n", answer ? "wrong name" : answer.error().c_str());
            return 1;
        }
    }
    std::printf("inspect_modpack_archive / (curl + unzip -p) = %.2f (goal 1.1; %ld MB, mean %.3f s vs %.3f s)\n",
                ours_total / tool_total, megabytes, ours_total / runs, tool_total / runs);

    const auto requests = cdn.requests().size();
    fs::remove_all(folder);
    const auto start = Clock::now();
    auto again = ruvo::test::run_on_runtime(ruvo::mods::inspect_modpack_archive_with(
        ruvo::core::http::shared_http_client(), folder, fmt::format("{}?run=0", address)));
    const double hit = seconds_since(start);
    const bool clean = again && cdn.requests().size() == requests && !fs::exists(folder);
    std::printf("repeated inspection: %s, %.1f us\n", clean ? "no request, no file" : "FAILED", hit * 1e6);
    return clean ? 0 : 1;
}
