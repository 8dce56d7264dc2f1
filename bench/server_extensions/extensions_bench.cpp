// The extension code's two speed goals, each beside a plain tool doing the same bytes' work.
//   bench_server_extensions prepare-verify DIR   a Paper server with 60 managed plugins,
//                                                600 MiB, the largest 64 MiB, and their store
//   bench_server_extensions verify DIR           the start's content check; prints its peak RSS
//   bench_server_extensions install              32 Modrinth projects (a dependency chain, 4 MiB
//                                                each) installed from loopback https fakes, timed
//                                                beside one curl fetching the same requests in
//                                                turn; prints the ratio (goal <= 1.3)

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/digest.hpp"
#include "core/http/clients.hpp"
#include "core/http/provider_client.hpp"
#include "server/extensions/extension_install.hpp"
#include "server/extensions/extension_records.hpp"
#include "server/extensions/verify_extensions.hpp"
#include "support/fake_http_server.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"
#include "support/zip_fixtures.hpp"

namespace {

namespace fs = std::filesystem;
using namespace ruvo;
using Json = nlohmann::ordered_json;

// Creates the parent folders first, so a caller can name a nested path such as
// plugins/BENCH000.jar in a new folder. A file already there is replaced.
void write_file(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The least that makes a folder a Paper server here. The version 1.21.1 and the engine paper must
// agree with the records of `prepare_verify` and the versions of `publish_chain`, so change them
// together.
void write_server(const fs::path& dir) {
    write_file(dir / "ruvo-server.json",
               R"({"name":"Bench","version":"1.21.1","memory_mb":2048,"java_major":21,)"
               R"("jar_sha1":"0123456789abcdef0123456789abcdef01234567","port":25566,"engine":"paper"})");
    write_file(dir / "server.properties", "level-name=world\n");
}

// The same size and seed give the same bytes on each run. Only whole 8-byte words are filled: a
// size of 9526046 leaves its last 6 bytes zero.
std::string random_bytes(std::size_t size, unsigned seed) {
    std::mt19937_64 random(seed);
    std::string bytes(size, '\0');
    // Testing i + 8 against the size keeps the copy inside the string when the size is not a
    // multiple of 8.
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const auto word = random();
        std::memcpy(bytes.data() + i, &word, 8);
    }
    return bytes;
}

// Writes each plugin together with a record of its digest, then the record file that ties them to
// the server. Run it before `verify`, in a process of its own, so that making the files does not
// count in the peak that `verify` prints.
int prepare_verify(const fs::path& dir) {
    write_server(dir);
    std::vector<server::Extension> records;
    // 600 MiB in all: one file of 64 MiB, 59 sharing the rest.
    for (unsigned i = 0; i < 60; ++i) {
        // The first file gets 67108864 bytes. The other 536 MiB, 562036736 bytes, divide into 59
        // files of 9526046 bytes; the division drops 22 bytes in all.
        const std::size_t size = i == 0 ? (64U << 20) : ((600U - 64U) << 20) / 59;
        // The index is the seed, so no two plugins share their content by design.
        const auto bytes = random_bytes(size, i);
        server::Extension record;
        record.project_id = fmt::format("BENCH{:03}", i);
        record.version_id = "v1";
        record.title = record.project_id;
        record.kind = "plugin";
        record.engine = "paper";
        record.path = fmt::format("plugins/{}.jar", record.project_id);
        // Taken from the same bytes that are written below, so the record describes the file on
        // disk.
        record.hash = *core::digest_hex(bytes, "sha256");
        record.game_versions = {"1.21.1"};
        write_file(dir / record.path, bytes);
        records.push_back(record);
    }
    auto written = server::write_extensions_json(dir / "ruvo-extensions.json", records);
    if (!written) std::fprintf(stderr, "%s\n", written.error().c_str());
    return written ? 0 : 1;
}

// Returns the kernel's whole line, label and unit included. It is the highest resident size since
// the process started, not the current one, so it can be read after the work is over.
std::string peak_rss() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) return line;
    }
    return "VmHWM: unknown";
}

// The peak is printed only when the check passes. The 65536 kB beside it is the 64 MiB file: a
// check that held that file whole in memory would show a peak above it.
int verify(const fs::path& dir) {
    auto verified = server::verify_server_extensions(dir);
    if (!verified) {
        std::fprintf(stderr, "%s\n", verified.error().c_str());
        return 1;
    }
    std::fprintf(stderr, "%s (largest file 65536 kB)\n", peak_rss().c_str());
    return 0;
}

// Publishes PROJ0000 … PROJ0031, each requiring the next.
void publish_chain(test::FakeHttpServer& api, test::FakeHttpServer& cdn) {
    for (int i = 0; i < 32; ++i) {
        const auto id = fmt::format("PROJ{:04}", i);
        // 4194048 bytes, a multiple of 8, so the random words fill it to the end. The seed differs
        // per project, and so does each jar.
        const std::string content = random_bytes((4 << 20) - 256, static_cast<unsigned>(i));
        const auto bytes = test::raw_zip({test::RawEntry{.name = "plugin.yml", .data = content,
                                                         .crc32 = test::crc32_of(content), .size = content.size()}});
        const std::string file = fmt::format("/data/{}.jar", id);
        // An explicit array, so that the last project publishes an empty list and not a null.
        Json dependencies = Json::array();
        // PROJ0031 requires nothing, which ends the chain: asking for PROJ0000 alone brings in all
        // 32.
        if (i < 31) dependencies.push_back({{"dependency_type", "required"}, {"project_id", fmt::format("PROJ{:04}", i + 1)}});
        // The size and the sha512 describe the finished zip that the file host serves below, not
        // the content inside it. The extra braces around the file make a list of one object.
        const Json version{{"id", "v1"}, {"project_id", id}, {"name", id}, {"game_versions", {"1.21.1"}},
                           {"loaders", {"paper"}},
                           {"files", {{{"url", cdn.url(file)}, {"filename", "a.jar"}, {"size", bytes.size()},
                                       {"primary", true}, {"hashes", {{"sha512", *core::digest_hex(bytes, "sha512")}}}}}},
                           {"dependencies", dependencies}};
        // The version list holds a single version, so each project offers one candidate.
        api.route("GET", fmt::format("/v2/project/{}/version", id), test::FakeResponse{.body = Json::array({version}).dump()});
        api.route("GET", fmt::format("/v2/project/{}", id), test::FakeResponse{.body = Json{{"id", id}, {"title", id}}.dump()});
        cdn.route("GET", file, test::FakeResponse{.body = bytes});
    }
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The addresses one install asks, in its order: per project its version list and its
// project on the API, then its file.
std::vector<std::string> install_requests(const test::FakeHttpServer& api, const test::FakeHttpServer& cdn) {
    // Merges the two hosts' logs back into one order: file i belongs to API requests 2i and 2i +
    // 1. For i = 1 that is requests 2 and 3, then file 1. With 64 API requests and 32 files the
    // result is 96 addresses; the loop stops as soon as either log runs short.
    const auto metadata = api.requests();
    const auto files = cdn.requests();
    std::vector<std::string> urls;
    for (std::size_t i = 0; i < files.size() && 2 * i + 1 < metadata.size(); ++i) {
        urls.push_back("https://api.modrinth.test" + metadata[2 * i].target);
        urls.push_back("https://api.modrinth.test" + metadata[2 * i + 1].target);
        urls.push_back("https://cdn.modrinth.test" + files[i].target);
    }
    return urls;
}

// Runs our installs first, since curl's list of addresses comes from what they asked for, then
// prints both times as a ratio.
int install() {
    test::FakeHttpServer api{{.https = true, .hosts = {"api.modrinth.test"}, .default_port = true}};
    test::FakeHttpServer cdn{{.https = true, .hosts = {"cdn.modrinth.test"}, .default_port = true}};
    // The Modrinth addresses are set after both fakes have filled in the record, so these values
    // are the ones that stand. They carry no port, like the addresses given to curl.
    test::ScopedEndpoints endpoints{[&](core::http::Endpoints& record) {
        api.apply_to(record);
        cdn.apply_to(record);
        record.modrinth_api = "https://api.modrinth.test";
        record.modrinth_cdn = "https://cdn.modrinth.test";
    }};
    // Done before the clock starts: making and hashing about 128 MiB of jars is not part of an
    // install.
    publish_chain(api, cdn);
    constexpr int runs = 5;
    double ours = 0;
    std::vector<std::string> urls;
    for (int run = 0; run < runs; ++run) {
        // A new folder and a new state for each run, so no run finds the plugins of the one
        // before.
        test::TempDir temp;
        write_server(temp.path());
        const auto start = std::chrono::steady_clock::now();
        server::LocalServerState state;
        auto installed = server::install_extension_with_dependencies(temp.path(), "plugin", "PROJ0000", state);
        ours += seconds_since(start);
        if (!installed) {
            std::fprintf(stderr, "%s\n", installed.error().c_str());
            return 1;
        }
        // Taken after the first run, while the logs hold the requests of one install and no
        // repeats.
        if (run == 0) urls = install_requests(api, cdn);
    }
    // The addresses mean port 443, which --connect-to leads to each fake's real loopback port
    // while the host name still matches its certificate. With --fail an HTTP error ends in a
    // failing exit code instead of passing as a fast download.
    std::vector<std::string> command{"curl", "-sS", "--fail", "--cacert", test::TestCa::shared().certificate_file().string(),
                                     "--connect-to", fmt::format("api.modrinth.test:443:127.0.0.1:{}", api.port()),
                                     "--connect-to", fmt::format("cdn.modrinth.test:443:127.0.0.1:{}", cdn.port())};
    // One process gets the whole list, so curl starts once per run and can reuse its connections,
    // as a fair rival should.
    command.insert(command.end(), urls.begin(), urls.end());
    double tool = 0;
    for (int run = 0; run < runs; ++run) {
        test::TempDir temp;
        const auto start = std::chrono::steady_clock::now();
        const auto fetched = test::run_tool(command, {}, temp / "bodies");
        tool += seconds_since(start);
        if (fetched.exit_code != 0) {
            std::fprintf(stderr, "curl failed: %s\n", fetched.output.c_str());
            return 1;
        }
    }
    // Optional: setting the variable to any value, even an empty one, also times our HTTP client
    // on the same addresses, one after another. It helps tell transfer time from the install's
    // other work. This is a single pass, not a mean over the runs.
    if (std::getenv("RUVO_BENCH_CLIENT_ONLY") != nullptr) {
        const auto start = std::chrono::steady_clock::now();
        auto client = core::http::download_http_client();
        const std::vector<std::string> hosts{"api.modrinth.test", "cdn.modrinth.test"};
        for (const auto& url : urls) (void)core::http::provider_get(*client, url, hosts, 1 << 28);
        std::printf("the client alone: %.3f s\n", seconds_since(start));
    }
    // Both loops make the same number of runs, so the ratio of the totals is also that of the
    // means: 6 s against 5 s over five runs prints 1.20, with 1.200 s and 1.000 s per run.
    std::printf("install of 32 projects (%zu requests) / curl of the same requests = %.2f (%.3f s vs %.3f s per run; goal <= 1.3)\n",
                urls.size(), ours / tool, ours / runs, tool / runs);
    return 0;
}

}  // namespace

// A wrong word or a wrong number of arguments falls through to the usage text and exit code 2; a
// mode that fails returns 1.
int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "prepare-verify") return prepare_verify(args[1]);
    if (args.size() == 2 && args[0] == "verify") return verify(args[1]);
    if (args.size() == 1 && args[0] == "install") return install();
    std::fprintf(stderr, "usage: bench_server_extensions prepare-verify DIR | verify DIR | install\n");
    return 2;
}
