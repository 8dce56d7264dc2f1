#pragma once
// Where a default background video lies on this machine. Callers pass the launcher data folder,
// so this needs nothing of the game instances.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.hpp"
#include "core/result.hpp"

namespace ruvo::media {

// <launcher data folder>/default-videos; creates nothing.
std::filesystem::path default_videos_dir(const std::filesystem::path& launcher_data_dir);

// Creates the default-videos folder with missing parents, allows it with everything below it
// to the asset protocol, and then allows each regular file already in it. Links are passed
// over: a grant is made for the file a link resolves to, which may lie anywhere. Fails with
// the system's text when the folder cannot be made or listed, or with the shell's refusal of
// the folder.
Result<void> prepare_default_videos_dir(core::AppHandle& app, const std::filesystem::path& launcher_data_dir);

// Whether a name is one acceptable video file name: a safe file name, no leading full stop, and
// the extension mp4, mov, mkv or webm in any case.
bool is_default_video_name(std::string_view name);

// The names on the withdrawn list (delete-cache.json in `videos_dir`) that are acceptable video
// names, as written there. An unreadable or unparsable list counts as empty, as the downloader
// treats it.
std::vector<std::string> withdrawn_video_names(const std::filesystem::path& videos_dir);

// The playable local file of a default video: the name is trimmed; an empty or unsafe name, or
// one on the withdrawn list (delete-cache.json, compared without ASCII case), gives nothing;
// otherwise the downloaded file when it holds at least one byte. The shell does not report a
// resource folder yet, so copies shipped beside the program are not looked for.
std::optional<std::filesystem::path> default_video_file_path(const core::AppHandle& app,
                                                             const std::filesystem::path& launcher_data_dir,
                                                             std::string_view name);

}  // namespace ruvo::media
