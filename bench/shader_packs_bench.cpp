// The two shader-pack paths that bench/shader_packs.sh times against plain tools:
//   bench_shader_packs list GAME_DIR               - the listing with the cover step, as
//                                                    list_shader_packs answers it;
//   bench_shader_packs export GAME_DIR NAME DEST   - export of one pack to DEST.

#include <cstdio>
#include <string_view>

#include "shaders/shader_covers.hpp"
#include "shaders/shader_export.hpp"

int main(int argc, char** argv) {
    using namespace ruvo;
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "list" && argc == 3) {
        const auto list = shaders::list_shader_packs_with_covers(argv[2]);
        if (!list) {
            std::fprintf(stderr, "%s\n", list.error().c_str());
            return 1;
        }
        std::printf("%zu packs\n", list->shaders.size());
        return 0;
    }
    if (mode == "export" && argc == 5) {
        const auto exported = shaders::export_shader_to_zip(argv[2], argv[3], argv[4]);
        if (!exported) {
            std::fprintf(stderr, "%s\n", exported.error().c_str());
            return 1;
        }
        return 0;
    }
    std::fprintf(stderr, "usage: bench_shader_packs list GAME_DIR | export GAME_DIR NAME DEST\n");
    return 2;
}
