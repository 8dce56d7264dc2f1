// Exports one resource pack of the active game folder, as the export_resource_pack command
// does: the command that bench/pack_export.sh times against `zip -r -6 -X -q`.

#include <cstdio>
#include <optional>

#include <fmt/format.h>

#include "resource_packs/pack_export.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: bench_pack_export PACK_NAME DESTINATION.zip  (game folder from APPDATA)\n", stderr);
        return 2;
    }
    auto exported = ruvo::resource_packs::export_resource_pack(argv[1], std::nullopt, argv[2]);
    if (!exported) {
        fmt::print(stderr, "{}\n", exported.error());
        return 1;
    }
    return 0;
}
