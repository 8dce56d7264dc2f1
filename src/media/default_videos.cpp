/*
 * Turns a video name and the launcher data folder into file paths, yes-or-no answers and
 * deletions. Look-ups try the downloaded file first and fall back to the copy in the resource
 * folder; a download is wanted when neither is there. The withdrawn list overrides both for
 * playback and download, so a withdrawn video is neither handed out nor fetched while its file
 * still lies on disk. Nothing is remembered between calls: answers come from the disk and can be
 * outdated as soon as another thread writes there.
 */
#include "media/default_videos.hpp"

#include <mutex>
#include <system_error>

#include "core/names.hpp"
#include "core/text/percent.hpp"
#include "core/text/utf8.hpp"
#include "media/download_state.hpp"
#include "media/playback_cache.hpp"
#include "media/video_files_lock.hpp"
#include "media/video_manifest.hpp"

namespace ruvo::media {

namespace fs = std::filesystem;

namespace {

// ASCII lower-casing keeps the byte count, so names of unequal length are settled without building
// the two lowered copies. "CLIP.mp4" equals "clip.MP4", while "É.mp4" and "é.mp4" stay different.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && core::to_lower_ascii(a) == core::to_lower_ascii(b);
}

}  // namespace

std::optional<std::uint64_t> non_empty_file_size(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    const auto size = fs::file_size(file, ec);
    // file_size reports an error as the largest uintmax_t value, so ec must be tested too, or a
    // failed look would pass for a huge file.
    if (ec || size == 0) return std::nullopt;
    return size;
}

fs::path default_videos_dir(const fs::path& launcher_data_dir) { return launcher_data_dir / "default-videos"; }

fs::path default_video_path(const fs::path& launcher_data_dir, std::string_view name) {
    // Joining an absolute name would drop the folder in front of it, as operator/ does for paths,
    // which is why the name has to be checked before this call.
    return default_videos_dir(launcher_data_dir) / std::string(name);
}

// "clip.mp4" gives "clip.mp4.part". remove_default_video spells the same suffix itself, so the two
// must change together.
fs::path partial_video_path(const fs::path& launcher_data_dir, std::string_view name) {
    return default_videos_dir(launcher_data_dir) / (std::string(name) + ".part");
}

std::optional<fs::path> resource_videos_dir(const core::AppHandle& app) {
    auto resources = app.resource_dir();
    if (!resources) return std::nullopt;
    fs::path folder = *resources / "videos";
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return std::nullopt;
    return folder;
}

Result<void> prepare_default_videos_dir(core::AppHandle& app, const fs::path& launcher_data_dir) {
    const fs::path folder = default_videos_dir(launcher_data_dir);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return os_error(ec.value());
    if (auto allowed = app.allow_asset_path(folder, true); !allowed) return allowed;

    // A folder that cannot be opened leaves the iterator at the end with ec set, and a failing
    // increment does the same; the loop then stops and the check after it reports either case.
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code kind_ec;
        // is_regular_file follows links, so is_symlink has to be asked as well for a link to a
        // file to be passed over.
        if (it->is_symlink(kind_ec) || !it->is_regular_file(kind_ec)) continue;
        // The folder's grant covers the file already; a refused extra grant loses nothing.
        static_cast<void>(app.allow_asset_path(it->path(), false));
    }
    if (ec) return os_error(ec.value());
    return {};
}

std::optional<fs::path> complete_local_video(const fs::path& launcher_data_dir, std::string_view name) {
    if (!core::is_safe_file_name(name)) return std::nullopt;
    fs::path local = default_video_path(launcher_data_dir, name);
    if (!non_empty_file_size(local)) return std::nullopt;
    return local;
}

std::optional<fs::path> find_resource_video(const core::AppHandle& app, std::string_view name) {
    if (!core::is_safe_file_name(name)) return std::nullopt;
    const auto folder = resource_videos_dir(app);
    if (!folder) return std::nullopt;
    std::error_code ec;
    // A direct hit saves the listing and wins over other spellings, as when both "Default.mp4" and
    // "default.mp4" exist. Without one, directory order decides, and the system does not fix that
    // order.
    if (fs::path exact = *folder / std::string(name); fs::is_regular_file(exact, ec)) return exact;
    const std::string wanted = core::to_lower_unicode(name);
    fs::directory_iterator it(*folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code kind_ec;
        if (!it->is_regular_file(kind_ec)) continue;
        const std::string entry = it->path().filename().string();
        if (core::is_valid_utf8(entry) && core::to_lower_unicode(entry) == wanted) return it->path();
    }
    return std::nullopt;
}

bool default_video_available(const core::AppHandle& app, const fs::path& launcher_data_dir, std::string_view name) {
    return complete_local_video(launcher_data_dir, name) || find_resource_video(app, name);
}

bool default_video_needs_download(const core::AppHandle& app, const fs::path& launcher_data_dir,
                                  std::string_view name) {
    // The name check stands first, so an unacceptable name ends here without a look for its files.
    return is_default_video_name(name) && !is_video_deleted(default_videos_dir(launcher_data_dir), name) &&
           !default_video_available(app, launcher_data_dir, name);
}

std::optional<fs::path> default_video_file_path(const core::AppHandle& app, const fs::path& launcher_data_dir,
                                                std::string_view name) {
    const std::string_view trimmed = core::trim_white_space(name);
    if (trimmed.empty() || trimmed.find_first_of("/\\") != std::string_view::npos ||
        !core::is_safe_file_name(trimmed)) {
        return std::nullopt;
    }
    // The list is asked before the disk, so a withdrawn video is no longer handed out even if
    // remove_default_video has yet to delete its file.
    if (is_video_deleted(default_videos_dir(launcher_data_dir), trimmed)) return std::nullopt;
    if (auto local = complete_local_video(launcher_data_dir, trimmed)) return local;
    return find_resource_video(app, trimmed);
}

Result<std::string> remote_video_url(const fs::path& launcher_data_dir, std::string_view name) {
    const std::string_view trimmed = core::trim_white_space(name);
    // Two dots are refused anywhere in the name, so "a..b.mp4" fails as well.
    if (trimmed.empty() || trimmed.find_first_of("/\\") != std::string_view::npos ||
        trimmed.find("..") != std::string_view::npos || !is_default_video_name(trimmed)) {
        return fail("Invalid video filename");
    }
    const fs::path folder = default_videos_dir(launcher_data_dir);
    if (is_video_deleted(folder, trimmed)) return fail("Video removed: " + std::string(trimmed));
    const auto cached = load_cached_video_manifest(folder);
    const std::string base = cached ? manifest_remote_base(*cached) : default_remote_base();
    return base + "/" + core::percent_encode(trimmed);
}

bool remove_default_video(const core::AppHandle& app, const fs::path& launcher_data_dir, std::string_view name) {
    const fs::path folder = default_videos_dir(launcher_data_dir);
    const std::string partial = std::string(name) + ".part";
    bool removed = false;
    std::error_code ec;
    // With a missing folder this loop does not run, yet the shipped copy's cache and the state
    // entry are still handled below. For the name "clip.mp4" it picks "CLIP.mp4", "clip.mp4.part"
    // and "clip.mp4.part.validator" alike.
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code kind_ec;
        if (!it->is_regular_file(kind_ec)) continue;
        const std::string entry = it->path().filename().string();
        if (!core::is_valid_utf8(entry)) continue;
        const bool is_video = equal_ignoring_ascii_case(entry, name);
        // The resume validator goes with its ".part".
        if (!is_video && !equal_ignoring_ascii_case(entry, partial) &&
            !equal_ignoring_ascii_case(entry, partial + ".validator")) {
            continue;
        }
        if (is_video) remove_playback_cache_files(launcher_data_dir, it->path());
        std::error_code remove_ec;
        // remove gives false on failure too, so a file that stays behind does not count as
        // removed.
        if (fs::remove(it->path(), remove_ec)) removed = true;
    }
    if (const auto shipped = find_resource_video(app, name)) remove_playback_cache_files(launcher_data_dir, *shipped);

    // Held from load to save, so that an entry written by update_download_state in between is not
    // lost.
    const std::lock_guard lock(video_files_lock());
    auto state = load_download_states(folder);
    if (state.files.erase(std::string(name)) > 0) {
        static_cast<void>(save_download_states(folder, state));
        removed = true;
    }
    return removed;
}

bool apply_deleted_videos(const core::AppHandle& app, const fs::path& launcher_data_dir) {
    bool removed = false;
    for (const auto& name : load_deleted_videos(default_videos_dir(launcher_data_dir)).videos) {
        // The call has to stand left of the "||": on the right it would be skipped for the
        // remaining names once removed is true.
        removed = remove_default_video(app, launcher_data_dir, name) || removed;
    }
    return removed;
}

}  // namespace ruvo::media
