// One build of the resource-pack listing, as list_resource_packs makes it, for
// bench/resource_pack_listing.sh: bench_resource_pack_listing GAME_DIR MC_VERSION prints the
// number of packs and the answer's size.

#include <cstdio>
#include <filesystem>
#include <string>

#include "resource_packs/pack_listing.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_resource_pack_listing GAME_DIR MC_VERSION\n");
        return 2;
    }
    const auto listing = ruvo::resource_packs::build_resource_pack_listing(argv[1], argv[2]);
    if (!listing) {
        std::fprintf(stderr, "%s\n", listing.error().c_str());
        return 1;
    }
    const std::string answer = ruvo::resource_packs::write_resource_pack_listing(*listing);
    std::printf("%zu packs, %zu bytes\n", listing->packs.size(), answer.size());
    return 0;
}
