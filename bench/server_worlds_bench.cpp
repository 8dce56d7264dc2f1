// The two world operations bench/server_worlds.sh times against a public tool:
//   bench_server_worlds copy SOURCE DESTINATION   copy_world_dir (beside cp -r)
//   bench_server_worlds metadata WORLD            read_world_metadata (beside gzip -dc), peak RSS
// Exits with 1 when the operation fails.

#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <string_view>

#include <fmt/format.h>

#include "server/worlds/world_copy.hpp"
#include "server/worlds/world_metadata.hpp"

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "copy" && argc == 4) {
        std::filesystem::create_directories(argv[3]);
        ruvo::server::CopyCounters counters;
        auto copied = ruvo::server::copy_world_dir(argv[2], argv[3], argv[2], counters);
        if (!copied) {
            fmt::print(stderr, "{}\n", copied.error());
            return 1;
        }
        return 0;
    }
    if (mode == "metadata" && argc == 3) {
        auto metadata = ruvo::server::read_world_metadata(argv[2]);
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        fmt::print(stderr, "peak RSS {} KiB{}\n", usage.ru_maxrss, metadata ? "" : ", " + metadata.error());
        return metadata ? 0 : 1;
    }
    std::fputs("usage: bench_server_worlds copy SOURCE DESTINATION | metadata WORLD\n", stderr);
    return 2;
}
