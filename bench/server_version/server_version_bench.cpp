// The exchange of a version change is renames only, so a 5 GiB world (sparse files) must commit
// in about the time of a 10 MB one (goal: at most 1.1x). Each iteration lays out a live server
// and a staged one untimed, then times commit_version_transaction alone.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "server/software/version_transaction.hpp"

namespace bench {

namespace fs = std::filesystem;
using namespace ruvo;

// Names the new world's folder inside the staged server. lay_out creates it and commit_with_world
// passes the same name to the commit, so the two must stay equal.
constexpr std::string_view staged_world = "world-0123456789abcdef";

// Creates missing parent folders first, since an ofstream cannot. The stream is a temporary, so
// the file is flushed and closed when the statement ends.
void write_text(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// `count` region files of `size` bytes; sparse ones cost nothing to make.
void write_region_files(const fs::path& region, int count, std::int64_t size, bool sparse) {
    fs::create_directories(region);
    const std::string block(1 << 20, 'r');
    for (int i = 0; i < count; ++i) {
        const auto file = region / fmt::format("r.{}.0.mca", i);
        if (sparse) {
            // resize_file needs an existing file, so an empty one is created first and then
            // extended without writing data.
            std::ofstream(file, std::ios::binary).close();
            fs::resize_file(file, std::uintmax_t(size));
            continue;
        }
        std::ofstream out(file, std::ios::binary);
        // Writes whole 1 MiB blocks, so a size between multiples rounds up: 1.5 MiB would give 2
        // MiB, while 1 << 20 gives exactly one block.
        for (std::int64_t written = 0; written < size; written += std::int64_t(block.size())) out << block;
    }
}

// The staged server lies inside the live one, so both are in one directory tree under the temp
// folder, where renames need no copying.
struct VersionHome {
    fs::path dir = fs::temp_directory_path() / fmt::format("ruvo-version-bench-{}", ::getpid());
    fs::path server = dir / "local";
    fs::path staged = server / (".ruvo-stage-" + std::string(64, 'a')) / "server";

    void lay_out(int files, std::int64_t size, bool sparse) const {
        // A commit changes the tree, so every iteration starts from nothing. Removing a folder
        // that is not there yet is no error.
        fs::remove_all(dir);
        write_text(server / "ruvo-server.json",
                   R"({"id":"local","name":"Bench","version":"1.21.4","memory_mb":2048,"java_major":21,)"
                   R"("jar_sha1":"0123456789abcdef0123456789abcdef01234567","port":25566,"engine":"vanilla"})");
        for (const auto name : {"server.jar", "server.properties", "ruvo-extensions.json"}) write_text(server / name, "old");
        write_region_files(server / "world/region", files, size, sparse);
        for (const auto name : {"server.jar", "server.properties", "ruvo-server.json", "ruvo-extensions.json"})
            write_text(staged / name, "new");
        write_region_files(staged / std::string(staged_world) / "region", files, size, sparse);
    }
    ~VersionHome() { fs::remove_all(dir); }
};

void commit_with_world(benchmark::State& state, int files, std::int64_t size, bool sparse) {
    VersionHome home;
    // Laying out happens between PauseTiming and ResumeTiming, and home outlives the loop, so its
    // clean-up is not timed either.
    for (auto _ : state) {
        state.PauseTiming();
        home.lay_out(files, size, sparse);
        state.ResumeTiming();
        auto backup = server::software::commit_version_transaction(home.server, home.staged, staged_world);
        if (!backup) state.SkipWithError(backup.error().c_str());
    }
}

// Ten real files of 1 MiB against five sparse ones of 1 GiB, each laid out twice: live and staged.
void BM_CommitWith10MbWorld(benchmark::State& state) { commit_with_world(state, 10, 1 << 20, false); }
void BM_CommitWith5GibSparseWorld(benchmark::State& state) { commit_with_world(state, 5, std::int64_t(1) << 30, true); }

BENCHMARK(BM_CommitWith10MbWorld)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_CommitWith5GibSparseWorld)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace bench

BENCHMARK_MAIN();
