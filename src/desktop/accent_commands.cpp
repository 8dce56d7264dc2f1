/*
 * Picks an accent colour for the background and the default video, with absence as the ordinary
 * answer to unusable input. Each command passes its work as a lambda to answer_of, which turns a
 * standard exception into null. The background command checks its path before extraction, while
 * the video command takes the file it is handed.
 */
#include "desktop/accent_commands.hpp"

#include <system_error>

#include "core/paths.hpp"
#include "core/text/utf8.hpp"
#include "desktop/file_accent.hpp"
#include "desktop/video_accent.hpp"

namespace ruvo::desktop {

namespace fs = std::filesystem;

namespace {

bool is_file(const fs::path& path) {
    std::error_code error;
    // The error_code overload makes a path that cannot be examined count as no file instead of
    // throwing.
    return fs::is_regular_file(path, error);  // follows links
}

// A failure inside the examination (out of memory, say) answers null like any other.
template <class Examine>
Result<std::optional<std::string>> answer_of(Examine examine) {
    try {
        return examine();
    } catch (const std::exception&) {
        return std::optional<std::string>{};
    }
}

}  // namespace

Result<std::optional<std::string>> extract_background_accent(std::string_view path, const fs::path& backgrounds_dir,
                                                             const std::optional<VideoTools>& tools) {
    return answer_of([&]() -> std::optional<std::string> {
        const fs::path file(std::string(core::trim_white_space(path)));
        // A path of white space alone trims to empty and ends here as null.
        if (file.empty() || !core::path_is_within(file, backgrounds_dir) || !is_file(file)) {
            return std::nullopt;
        }
        return extract_file_accent(file, tools);
    });
}

Result<std::optional<std::string>> extract_default_video_accent(const std::optional<fs::path>& video,
                                                                const std::optional<VideoTools>& tools) {
    return answer_of([&]() -> std::optional<std::string> {
        if (!video) return std::nullopt;
        return extract_video_accent(*video, tools);
    });
}

}  // namespace ruvo::desktop
