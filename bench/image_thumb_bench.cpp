// One thumbnail of a background picture made as the pages ask for it, for bench/image_thumb.sh:
// the playback cache is emptied first, so every run decodes, scales and encodes.
//   bench_image_thumb LAUNCHER_DATA_DIR PICTURE

#include <cstdio>
#include <filesystem>

#include "media/image_playback.hpp"
#include "media/playback_cache.hpp"
#include "support/recording_app_handle.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: bench_image_thumb LAUNCHER_DATA_DIR PICTURE\n", stderr);
        return 2;
    }
    const std::filesystem::path data_dir = argv[1];
    std::filesystem::remove_all(ruvo::media::playback_cache_dir(data_dir));
    ruvo::test::RecordingAppHandle app;
    auto made = ruvo::media::resolve_image_source(app, data_dir, argv[2], "thumb");
    if (!made) {
        std::fprintf(stderr, "%s\n", made.error().c_str());
        return 1;
    }
    return 0;
}
