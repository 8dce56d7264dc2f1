#pragma once
// Where a default background video lies on this machine, and the housekeeping of its folder.
// Callers pass the launcher data folder, so this needs nothing of the game instances; the
// resource copies come from the application's own folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "media/video_manifest.hpp"  // the name checks, for the callers of these look-ups

namespace ruvo::media {

// <launcher data folder>/default-videos; creates nothing.
std::filesystem::path default_videos_dir(const std::filesystem::path& launcher_data_dir);
// <default videos folder>/<name> and <name>.part; the name must pass is_default_video_name.
std::filesystem::path default_video_path(const std::filesystem::path& launcher_data_dir, std::string_view name);
std::filesystem::path partial_video_path(const std::filesystem::path& launcher_data_dir, std::string_view name);
// <resource folder>/videos when the shell reports a resource folder and that is a folder.
std::optional<std::filesystem::path> resource_videos_dir(const core::AppHandle& app);
// The size of a regular file (links followed) that holds something; none for an empty, missing
// or unreadable one.
std::optional<std::uint64_t> non_empty_file_size(const std::filesystem::path& file);

// Creates the default-videos folder with missing parents, allows it with everything below it
// to the asset protocol, and then allows each regular file already in it. Links are passed
// over: a grant is made for the file a link resolves to, which may lie anywhere. Fails with
// the system's text when the folder cannot be made or listed, or with the shell's refusal of
// the folder.
Result<void> prepare_default_videos_dir(core::AppHandle& app, const std::filesystem::path& launcher_data_dir);

// The downloaded file when it is a regular file of more than 0 bytes.
std::optional<std::filesystem::path> complete_local_video(const std::filesystem::path& launcher_data_dir,
                                                          std::string_view name);
// The shipped copy: the exact name, else the first listed file equal after Unicode lower-casing.
std::optional<std::filesystem::path> find_resource_video(const core::AppHandle& app, std::string_view name);
bool default_video_available(const core::AppHandle& app, const std::filesystem::path& launcher_data_dir,
                             std::string_view name);
// An acceptable, not withdrawn name with neither a complete local file nor a shipped copy.
bool default_video_needs_download(const core::AppHandle& app, const std::filesystem::path& launcher_data_dir,
                                  std::string_view name);

// The playable local file of a default video: the name is trimmed; an empty or unsafe name, or
// one on the withdrawn list (compared without ASCII case), gives nothing; otherwise the
// downloaded file when it holds at least one byte, else the shipped copy.
std::optional<std::filesystem::path> default_video_file_path(const core::AppHandle& app,
                                                             const std::filesystem::path& launcher_data_dir,
                                                             std::string_view name);

// The service address of one video: "{base}/{percent-encoded trimmed name}", the base from the
// cached manifest. "Invalid video filename" or "Video removed: {name}".
Result<std::string> remote_video_url(const std::filesystem::path& launcher_data_dir, std::string_view name);

// Deletes the downloaded file, its ".part" and that one's validator (names compared without
// ASCII case), the video's playback copies, the playback copies of a shipped copy (never the
// copy) and the state entry under exactly this name. Whether anything was removed.
bool remove_default_video(const core::AppHandle& app, const std::filesystem::path& launcher_data_dir,
                          std::string_view name);
// remove_default_video for every withdrawn name; whether any removed something.
bool apply_deleted_videos(const core::AppHandle& app, const std::filesystem::path& launcher_data_dir);

}  // namespace ruvo::media
