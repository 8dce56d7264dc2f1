/*
 * Builds the transfer record from the settings and writes it beside them when something changed.
 * The launcher data folder is looked up once per write and passed down, so the video lookup and
 * the file use the same folder. Since loads call this as well, the finished text is compared with
 * the file first to spare needless writes.
 */
#include "settings/transfer_file.hpp"

#include <sys/stat.h>

#include <system_error>

#include "core/atomic_file.hpp"
#include "core/read_file.hpp"
#include "core/text/utf8.hpp"
#include "media/default_videos.hpp"
#include "settings/instances.hpp"

namespace ruvo::settings {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view transfer_file_name = "ruvoui-transpher.json";
constexpr std::string_view fallback_default_video = "Galaxy.mp4";

// A custom background counts only when it is a video with a path; other modes than "custom" and
// "default" give nothing.
std::optional<std::string> background_video_path(const core::AppHandle& app, const Settings& settings,
                                                 const fs::path& launcher_data) {
    if (settings.background_mode == "custom") {
        const auto& path = settings.background_custom_path;
        if (settings.background_custom_type == "video" && path && !path->empty()) return *path;
        return std::nullopt;
    }
    if (settings.background_mode == "default") {
        const auto& chosen = settings.background_default_video;
        // The fallback covers an absent or empty name. A name for which the lookup finds no file
        // gives nothing, without a second try.
        const std::string_view name = chosen && !chosen->empty() ? std::string_view(*chosen) : fallback_default_video;
        auto file = media::default_video_file_path(app, launcher_data, name);
        // Paths are raw bytes here; the lossy decoding makes them text that JSON can hold.
        if (file) return core::decode_utf8_lossy(file->native());
    }
    return std::nullopt;
}

// The file already holds these bytes, readable by the user alone.
bool already_written(const fs::path& file, std::string_view bytes) {
    struct stat info {};
    // Any permission bit for group or others counts as not written, even with equal bytes. Mode
    // 0644 leaves 044 under the mask and forces a rewrite with the secret mode; 0600 leaves 0.
    if (::stat(file.c_str(), &info) != 0 || (info.st_mode & 077) != 0) return false;
    const auto current = core::read_file_bytes(file);
    return current && *current == bytes;
}

RuvoUiTransfer build_transfer(const core::AppHandle& app, const Settings& settings, const fs::path& launcher_data) {
    // The values follow the member order of RuvoUiTransfer; the two switches are both bool, so
    // swapping them would still compile.
    return {hosting::bridge_endpoint(),
            background_video_path(app, settings, launcher_data), ruvoui_language(settings.ruvoui_language),
            settings.notify_friend_online, settings.notify_friend_activity};
}

}  // namespace

// " EN " gives "en" and "fr" gives "de". Applying it to its own answer changes nothing, so a value
// already normalized on saving may pass through again.
std::string ruvoui_language(std::string_view setting) {
    return core::to_lower_unicode(core::trim_white_space(setting)) == "en" ? "en" : "de";
}

RuvoUiTransfer build_ruvoui_transfer_record(const core::AppHandle& app, const Settings& settings) {
    return build_transfer(app, settings, launcher_data_dir(&app));
}

std::string transfer_file_text(const RuvoUiTransfer& transfer) { return json::write_record_pretty(transfer); }

Result<void> write_ruvoui_transfer_file(const core::AppHandle& app, const Settings& settings) {
    const fs::path folder = launcher_data_dir(&app);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return os_error(ec.value());
    const std::string bytes = transfer_file_text(build_transfer(app, settings, folder));
    const fs::path file = folder / transfer_file_name;
    if (already_written(file, bytes)) return {};
    return core::write_file_atomic(file, bytes, core::file_mode_secret);
}

}  // namespace ruvo::settings
