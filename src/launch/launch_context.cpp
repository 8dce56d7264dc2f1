/*
 * Provides the shared ground of a launch: where its folders lie, how they are listed and created,
 * and how stages write headers, lines and progress. Folder paths are worked out first without
 * touching the disk, and a separate step creates them. The context's file stamps are loaded on
 * demand from the launcher data folder, so the folders must be filled in before a stage asks for
 * them.
 */
#include "launch/launch_context.hpp"

#include <array>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "launch/basics/launch_log.hpp"

namespace ruvo::launch {

// The id becomes a single path component, so it must already be a valid file name; the pipeline
// checks this first. With id "1.20.1" the version folder is <app data>/versions/1.20.1.
LaunchFolders launch_folders(const std::filesystem::path& app_data, const std::filesystem::path& game_dir,
                             const std::filesystem::path& launcher_data, std::string_view version_id) {
    LaunchFolders folders;
    folders.app_data = app_data;
    folders.game_dir = game_dir;
    folders.options_file = game_dir / "options.txt";
    folders.launcher_data = launcher_data;
    folders.vo_mods = app_data / "mods";
    folders.version_dir = app_data / "versions" / std::string(version_id);
    folders.libraries = app_data / "libraries";
    folders.assets = app_data / "assets";
    folders.asset_indexes = folders.assets / "indexes";
    folders.asset_objects = folders.assets / "objects";
    folders.natives = app_data / "natives" / std::string(version_id);
    return folders;
}

std::vector<std::string> directory_lines(const LaunchFolders& folders) {
    // The rows hold pointers into the caller's folders, so no path is copied. A new row also needs
    // the array size raised.
    const std::array<std::pair<std::string_view, const std::filesystem::path*>, 8> rows{{
        {"Game directory", &folders.game_dir},
        {"Options file", &folders.options_file},
        {"RUVO data", &folders.launcher_data},
        {"VO mods", &folders.vo_mods},
        {"Version folder", &folders.version_dir},
        {"Libraries", &folders.libraries},
        {"Assets", &folders.assets},
        {"Natives", &folders.natives},
    }};
    std::vector<std::string> lines;
    lines.reserve(rows.size());
    for (const auto& [label, path] : rows) {
        // The label gets its indent and colon first and is padded afterwards, so paths line up. "
        // Libraries:" has 12 characters and gets 8 spaces.
        lines.push_back(fmt::format("{:<20}{}", fmt::format("  {}:", label), path_text(*path)));
    }
    return lines;
}

Result<void> create_launch_folders(const LaunchFolders& folders) {
    for (const auto* folder : {&folders.game_dir, &folders.launcher_data, &folders.version_dir, &folders.libraries,
                               &folders.asset_indexes, &folders.asset_objects, &folders.natives, &folders.vo_mods}) {
        std::error_code error;
        // A folder that already exists is no error, so repeated launches pass. On a failure, the
        // folders made earlier in the list stay.
        std::filesystem::create_directories(*folder, error);
        if (error) return os_error(error.value());
    }
    return {};
}

std::string stage_header(std::string_view title, std::size_t run) {
    std::string header = fmt::format("─── {} ", title);
    // The dash takes several bytes in UTF-8, so it is appended as a string; run counts dashes, not
    // bytes.
    for (std::size_t i = 0; i < run; ++i) header += "─";
    return header;
}

void LaunchContext::line(std::string_view text) { push_launch_log(app, log, text); }

void LaunchContext::header(std::string_view title, std::size_t run) {
    line(std::string_view());
    line(stage_header(title, run));
}

void LaunchContext::progress(std::string_view message, float fraction) { emit_launch_progress(app, message, fraction); }

FileStamps& LaunchContext::stamps() {
    // Loaded once per launch. Setting stamps_settled_before after the first call has no effect,
    // because the cutoff is fixed here.
    if (!file_stamps) {
        const auto settled = stamps_settled_before.value_or(FileStamps::Clock::now() - FileStamps::settle_margin);
        file_stamps = FileStamps::load(folders.launcher_data / file_stamps_name, settled);
    }
    return *file_stamps;
}

}  // namespace ruvo::launch
