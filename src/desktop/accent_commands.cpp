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
    return fs::is_regular_file(path, error);  // follows links
}

bool is_non_empty_file(const fs::path& path) {
    std::error_code error;
    return is_file(path) && fs::file_size(path, error) > 0 && !error;
}

bool has_drive_prefix(std::string_view name) {
    return name.size() >= 2 && name[1] == ':' &&
           ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'));
}

bool is_removed(std::string_view name, const std::vector<std::string>& removed) {
    const std::string lower = core::to_lower_ascii(name);
    for (const auto& entry : removed) {
        if (core::to_lower_ascii(entry) == lower) return true;
    }
    return false;
}

std::optional<fs::path> find_bundled(std::string_view name, const fs::path& folder) {
    if (is_file(folder / name)) return folder / name;
    const std::string wanted = core::to_lower_unicode(name);
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& entry = it->path();
        if (core::to_lower_unicode(entry.filename().string()) == wanted && is_file(entry)) return entry;
    }
    return std::nullopt;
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
        if (file.empty() || !core::path_is_within(file, backgrounds_dir) || !is_file(file)) {
            return std::nullopt;
        }
        return extract_file_accent(file, tools);
    });
}

std::optional<fs::path> find_default_video(std::string_view name, const DefaultVideoPlaces& places) {
    name = core::trim_white_space(name);
    if (name.empty() || name.find_first_of("/\\") != std::string_view::npos || has_drive_prefix(name) ||
        is_removed(name, places.removed)) {
        return std::nullopt;
    }
    if (is_non_empty_file(places.downloads / name)) return places.downloads / name;
    if (places.bundled) return find_bundled(name, *places.bundled);
    return std::nullopt;
}

Result<std::optional<std::string>> extract_default_video_accent(std::string_view filename,
                                                                const DefaultVideoPlaces& places,
                                                                const std::optional<VideoTools>& tools) {
    return answer_of([&]() -> std::optional<std::string> {
        const auto video = find_default_video(filename, places);
        if (!video) return std::nullopt;
        return extract_video_accent(*video, tools);
    });
}

}  // namespace ruvo::desktop
