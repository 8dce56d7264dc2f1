// The checks before a start over a server folder that server_verify.sh lays out, the command it
// times beside sha256sum and sha1sum reading the same files.
//   bench_server_verify prepare DIR   turns DIR/.ruvo-stage-bench into a runtime, writes the
//                                     server's configuration, EULA and properties
//   bench_server_verify verify DIR    runs the checks; exit 1 with the text when one fails

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/digest.hpp"
#include "server/config/server_config.hpp"
#include "server/files/atomic_write.hpp"
#include "server/software/pre_start_check.hpp"
#include "server/software/runtime_folder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace ruvo;

// The port must stay the one that `prepare` puts in the configuration, 25566.
constexpr std::string_view bench_properties =
    "server-ip=127.0.0.1\nonline-mode=true\nenable-rcon=false\nenable-query=false\n"
    "management-server-enabled=false\nenable-jmx-monitoring=false\nserver-port=25566\nlevel-name=world\n";

// Reads in pieces of 64 KiB, so memory use does not grow with the jar.
Result<std::string> sha1_of_jar(const fs::path& jar) {
    auto digest = core::Digest::create("sha1");
    if (!digest) return fail(std::move(digest.error()));
    FILE* input = std::fopen(jar.c_str(), "rb");
    // Asked for at once, before another call can replace the error that fopen left.
    if (input == nullptr) return os_error();
    std::vector<char> buffer(1 << 16);
    while (const auto got = std::fread(buffer.data(), 1, buffer.size(), input)) digest->update({buffer.data(), got});
    std::fclose(input);
    return digest->finish_hex();
}

// The order matters: the runtime's folder name is known only once the staging folder has been
// prepared, and the configuration needs the runtime's file list and the jar's digest. The first
// failure is returned, and what was written before it stays.
Result<void> prepare(const fs::path& dir) {
    const auto staging = dir / ".ruvo-stage-bench";
    std::vector<std::string> args{"-jar", "server.jar"};
    auto runtime = server::software::prepare_runtime(staging, args);
    if (!runtime) return fail(std::move(runtime.error()));
    // Both paths lie in the server folder, so this is a move within it and not a copy. It uses up
    // the staging folder: a second `prepare` needs a new one laid out. A failure here throws
    // instead of returning an error.
    fs::rename(staging, dir / runtime->folder_name);
    auto sha1 = sha1_of_jar(dir / "server.jar");
    if (!sha1) return fail(std::move(sha1.error()));
    server::ServerConfig config;
    config.name = "Bench";
    config.version = "1.20.1";
    config.memory_mb = 2048;
    config.java_major = 17;
    config.port = 25566;
    // The digest of the jar as it lies there now, so the jar must be final before `prepare` runs.
    config.jar_sha1 = *sha1;
    config.engine = "forge";
    // Records the arguments and files of the runtime just moved into place.
    config.runtime = server::RuntimeConfig{args, runtime->files};
    if (auto written = server::write_server_config(dir, config); !written) return written;
    if (auto eula = server::write_server_file_atomic(dir / "eula.txt", "eula=true\n"); !eula) return eula;
    return server::write_server_file_atomic(dir / "server.properties", bench_properties);
}

// Loads the configuration from disk, as nothing is kept from `prepare`, which ran in another
// process. The time measured outside therefore includes this load.
Result<void> verify(const fs::path& dir) {
    auto config = server::load_server_config(dir);
    if (!config) return fail(std::move(config.error()));
    return server::software::verify_server_before_start(*config, dir);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: bench_server_verify prepare|verify DIR\n", stderr);
        return 2;
    }
    const std::string_view mode = argv[1];
    // Only the exact word prepare writes anything; other words lead to the checks. A third mode
    // needs its own branch here.
    const auto done = mode == "prepare" ? prepare(argv[2]) : verify(argv[2]);
    if (!done) {
        fmt::print(stderr, "{}\n", done.error());
        return 1;
    }
    return 0;
}
