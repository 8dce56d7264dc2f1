#include "media/playback_cache.hpp"

namespace ruvo::media {

std::filesystem::path playback_cache_dir(const std::filesystem::path& launcher_data_dir) {
    return launcher_data_dir / "video-playback-cache";
}

}  // namespace ruvo::media
