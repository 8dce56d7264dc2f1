// inspect_modpack_archive on a large pack with a small index, served by a loopback fake of the
// Modrinth content host, next to `curl -o pack.zip` plus `unzip -p pack.zip modrinth.index.json`
// against the same server; prints the ratio of their mean wall times (goal: at most 1.1). Then a
// repeated inspection of the same address must make no request and create no file.
// Usage: bench_modpack_inspect [MEGABYTES]   (default 1024; smaller when the disk is short)

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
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

constexpr int runs = 5;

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

// The fake copies the body into fresh memory for every request; on this kind of virtual machine
// faulting in a fresh GB took longer than sending it. Kept in the one heap (a thread's own arena
// maps large blocks whatever the settings), the copies reuse their pages.
void keep_freed_memory() {
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, -1);
}

// A stored zip of the index and `megabytes` of random bytes; empty when a tool failed.
std::string make_pack(const fs::path& folder, long megabytes) {
    const std::string index = R"({"formatVersion":1,"game":"minecraft","versionId":"1","name":"Bench",)"
                              R"("files":[],"dependencies":{"minecraft":"1.21","fabric-loader":"0.16"}})";
    std::ofstream(folder / "modrinth.index.json") << index;
    const std::string make = fmt::format(
        "cd '{0}' && mkdir -p overrides && head -c {1}M /dev/urandom > overrides/blob.bin && "
        "zip -q -0 pack.zip modrinth.index.json overrides/blob.bin && rm -rf overrides",
        folder.string(), megabytes);
    if (shell(make) != 0) return {};
    std::string bytes = file_bytes(folder / "pack.zip");
    fs::remove(folder / "pack.zip");
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    keep_freed_memory();
    const long megabytes = argc > 1 ? std::atol(argv[1]) : 1024;
    ruvo::test::TempDir temp;
    // Shared by the handler: a route holding the response would copy the whole pack once more
    // per request, time that lands on both sides of the ratio.
    const auto bytes = std::make_shared<const std::string>(make_pack(temp.path(), megabytes));
    if (bytes->empty()) return 1;

    ruvo::test::FakeHttpServer cdn({.https = true, .hosts = {"cdn.modrinth.com"}});
    cdn.route("GET", "/data/pack.mrpack",
              [bytes](const ruvo::test::RecordedRequest&) { return ruvo::test::FakeResponse{.body = *bytes}; });
    ruvo::test::ScopedEndpoints endpoints([&](ruvo::core::http::Endpoints& e) { cdn.apply_to(e); });
    const std::string address = cdn.url("/data/pack.mrpack");
    const fs::path folder = temp / "modpack-inspect";

    const std::string tool = fmt::format(
        "curl -sf --cacert '{0}' --resolve cdn.modrinth.com:{1}:127.0.0.1 -o '{2}/dl.zip' '{3}' && "
        "unzip -p '{2}/dl.zip' modrinth.index.json > /dev/null && rm -f '{2}/dl.zip'",
        ruvo::core::http::endpoints().extra_ca_file.string(), cdn.port(), temp.path().string(), address);
    // Untimed: the fake's first copies of the body fault their pages in.
    if (shell(tool) != 0) return 1;
    double tool_total = 0;
    double ours_total = 0;
    for (int run = 0; run < runs; ++run) {
        const auto time_tool = [&] {
            const auto start = Clock::now();
            const bool done = shell(tool) == 0;
            tool_total += seconds_since(start);
            return done;
        };
        const auto time_ours = [&] {
            const auto start = Clock::now();
            auto answer = ruvo::test::run_on_runtime(ruvo::mods::inspect_modpack_archive_with(
                ruvo::core::http::shared_http_client(), folder, fmt::format("{}?run={}", address, run)));
            ours_total += seconds_since(start);
            if (!answer || answer->name != "Bench") {
                std::fprintf(stderr, "inspection failed: %s\n", answer ? "wrong name" : answer.error().c_str());
                return false;
            }
            return true;
        };
        // Alternating who goes first, so neither always meets the other's write-back.
        const bool done = run % 2 == 0 ? time_tool() && time_ours() : time_ours() && time_tool();
        if (!done) return 1;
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
