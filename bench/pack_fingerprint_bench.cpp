// Fingerprints one pack through a cache that starts empty: the cold fingerprint that
// bench/pack_fingerprint.sh times against sha256sum of the same file. Prints the fingerprint.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "resource_packs/pack_fingerprints.hpp"
#include "resource_packs/pack_paths.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: bench_pack_fingerprint GAME_DIR PACK\n", stderr);
        return 2;
    }
    const std::filesystem::path game_dir = argv[1];
    const std::filesystem::path pack = argv[2];
    std::error_code ec;
    std::filesystem::remove(ruvo::resource_packs::fingerprints_path(game_dir), ec);
    const auto fingerprint =
        ruvo::resource_packs::cached_pack_fingerprint(game_dir, pack.filename().string(), pack);
    if (!fingerprint) {
        std::fprintf(stderr, "%s\n", fingerprint.error().c_str());
        return 1;
    }
    std::printf("%s\n", fingerprint->c_str());
    return 0;
}
