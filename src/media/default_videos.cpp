#include "media/default_videos.hpp"

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/json/json.hpp"
#include "core/read_file.hpp"
#include "core/names.hpp"
#include "core/text/utf8.hpp"

namespace ruvo::media {

namespace fs = std::filesystem;

namespace {

// The withdrawn videos as the video service lists them.
struct VideoList {
    std::vector<std::string> videos;
    std::optional<std::string> remote_base;
};

constexpr auto json_fields(json::For<VideoList>) {
    using json::field;
    return json::record<VideoList>("VideoManifest", field("videos", &VideoList::videos).or_empty(),
                                   field("remote_base", &VideoList::remote_base));
}

bool is_video_deleted(const fs::path& videos_dir, std::string_view name) {
    const std::string wanted = core::to_lower_ascii(name);
    for (const auto& video : withdrawn_video_names(videos_dir)) {
        if (core::to_lower_ascii(video) == wanted) return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> withdrawn_video_names(const fs::path& videos_dir) {
    const auto text = core::read_file_bytes(videos_dir / "delete-cache.json");
    if (!text) return {};
    auto list = json::read_text<VideoList>(*text);
    if (!list) return {};
    std::erase_if(list->videos, [](const std::string& video) { return !is_default_video_name(video); });
    return std::move(list->videos);
}

fs::path default_videos_dir(const fs::path& launcher_data_dir) { return launcher_data_dir / "default-videos"; }

Result<void> prepare_default_videos_dir(core::AppHandle& app, const fs::path& launcher_data_dir) {
    const fs::path folder = default_videos_dir(launcher_data_dir);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return os_error(ec.value());
    if (auto allowed = app.allow_asset_path(folder, true); !allowed) return allowed;

    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code kind_ec;
        if (it->is_symlink(kind_ec) || !it->is_regular_file(kind_ec)) continue;
        // The folder's grant covers the file already; a refused extra grant loses nothing.
        static_cast<void>(app.allow_asset_path(it->path(), false));
    }
    if (ec) return os_error(ec.value());
    return {};
}

bool is_default_video_name(std::string_view name) {
    if (!core::is_safe_file_name(name) || name.front() == '.') return false;
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string extension = core::to_lower_ascii(name.substr(dot + 1));
    return extension == "mp4" || extension == "mov" || extension == "mkv" || extension == "webm";
}

std::optional<fs::path> default_video_file_path(const core::AppHandle& /*app: its resource folder, later*/,
                                                const fs::path& launcher_data_dir, std::string_view name) {
    const std::string_view trimmed = core::trim_white_space(name);
    if (trimmed.empty() || trimmed.find_first_of("/\\") != std::string_view::npos ||
        !core::is_safe_file_name(trimmed)) {
        return std::nullopt;
    }
    const fs::path folder = default_videos_dir(launcher_data_dir);
    if (is_video_deleted(folder, trimmed)) return std::nullopt;
    const fs::path local = folder / std::string(trimmed);
    std::error_code ec;
    if (fs::is_regular_file(local, ec) && fs::file_size(local, ec) > 0 && !ec) return local;
    return std::nullopt;
}

}  // namespace ruvo::media
