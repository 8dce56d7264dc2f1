/*
 * Names the cached copies of a source file and removes them. The key joins the file's stem, size
 * and modification time, so a changed file gets new names, and removal must run while the source
 * still exists in the version whose copies are to go.
 */
#include "media/playback_cache.hpp"

#include <sys/stat.h>

#include <system_error>

#include "core/text/utf8.hpp"

namespace ruvo::media {

namespace fs = std::filesystem;

fs::path playback_cache_dir(const fs::path& launcher_data_dir) { return launcher_data_dir / "video-playback-cache"; }

std::string sanitize_cache_key(std::string_view text) {
    std::string key;
    for (const char32_t scalar : core::decode_utf8(text).value_or(std::u32string())) {
        const bool kept = (scalar >= 'a' && scalar <= 'z') || (scalar >= 'A' && scalar <= 'Z') ||
                          (scalar >= '0' && scalar <= '9') || scalar == '-' || scalar == '_';
        key.push_back(kept ? static_cast<char>(scalar) : '_');
    }
    return key;
}

std::optional<std::string> playback_cache_key(const fs::path& source) {
    struct stat info {};
    if (::stat(source.c_str(), &info) != 0) return std::nullopt;
    std::string stem = source.stem().string();
    // sanitize_cache_key turns invalid UTF-8 into an empty key, so such a stem is replaced first.
    if (stem.empty() || !core::is_valid_utf8(stem)) stem = "video";
    const long long seconds = info.st_mtim.tv_sec < 0 ? 0 : static_cast<long long>(info.st_mtim.tv_sec);
    return sanitize_cache_key(stem + "_" + std::to_string(info.st_size) + "_" + std::to_string(seconds));
}

void remove_playback_cache_files(const fs::path& launcher_data_dir, const fs::path& video) {
    const auto key = playback_cache_key(video);
    if (!key) return;
    // The closing "_" keeps other versions out: "clip_10_5_" does not match "clip_10_57_1280.mp4".
    const std::string prefix = *key + "_";
    std::error_code ec;
    fs::directory_iterator it(playback_cache_dir(launcher_data_dir), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (!it->path().filename().string().starts_with(prefix)) continue;
        // One file that cannot be removed does not end the loop.
        std::error_code remove_ec;
        fs::remove(it->path(), remove_ec);
    }
}

}  // namespace ruvo::media
