/*
 * Resolves the launcher's folders from the environment and moves folders with older names to the
 * current ones. The path functions try their sources in order and end in a relative path, so they
 * give an answer even when no variable is set. The moves all go through rename_legacy_dir, which
 * leaves both sides alone unless the old folder exists and the new name is free. The start-up
 * moves are first gathered in a list and then run in that order.
 */
#include "core/folders.hpp"

#include <cstdio>
#include <system_error>

#include <fmt/format.h>

#include "core/app_handle.hpp"
#include "platform/known_folders.hpp"
#include "platform/rename.hpp"

namespace ruvo::core {

namespace fs = std::filesystem;

fs::path minecraft_dir() {
    // The variables themselves, not the XDG stand-ins: the game's own folder is ~/.minecraft.
    if (auto app_data = platform::env_folder("APPDATA")) return *app_data / ".minecraft";
    if (auto profile = platform::user_profile_dir()) return *profile / "AppData" / "Roaming" / ".minecraft";
    if (auto home = platform::home_dir()) return *home / ".minecraft";
    return ".minecraft";
}

fs::path ruvo_data_dir() {
    if (auto app_data = platform::app_data_dir()) return *app_data / app_folder_name;
    return "ruvo-data";
}

fs::path app_data_folder(const AppHandle* app) {
    if (app) {
        // A handle that cannot resolve its folder is treated like no handle at all.
        if (auto folder = app->app_data_dir()) return *folder;
    }
    return ruvo_data_dir();
}

void rename_legacy_dir(const fs::path& old_dir, const fs::path& new_dir) {
    std::error_code ec;
    // The error_code overload turns a missing or unreadable old folder into a plain return instead
    // of an exception.
    if (!fs::is_directory(old_dir, ec)) return;
    // Anything at all counts, a dangling link included.
    if (fs::symlink_status(new_dir, ec).type() != fs::file_type::not_found) return;
    // The no-replace rename keeps a racing caller from replacing what the other just moved.
    if (auto renamed = platform::rename_no_replace(old_dir, new_dir); !renamed) {
        fmt::print(stderr, "[app-data] Rename fehlgeschlagen {} → {}: {}\n", old_dir.string(),
                   new_dir.string(), renamed.error());
    }
}

std::vector<FolderRename> legacy_app_data_renames(const fs::path& base, bool with_project_folder) {
    std::vector<FolderRename> renames;
    const auto target = base / app_folder_name;
    // Order decides when both old folders exist: the project folder takes the target name first,
    // and the identifier folder then finds it occupied and stays where it is.
    if (with_project_folder) renames.emplace_back(base / legacy_project_folder_name, target);
    renames.emplace_back(base / legacy_app_identifier, target);
    return renames;
}

void rename_legacy_data_folders() {
    std::vector<FolderRename> renames;
    if (auto app_data = platform::app_data_dir()) {
        renames = legacy_app_data_renames(*app_data, true);
    }
    if (auto local = platform::local_app_data_dir()) {
        // Under the local folder only the identifier name is tried, hence the false.
        for (auto& rename : legacy_app_data_renames(*local, false)) renames.push_back(std::move(rename));
    }
    for (const auto& [old_dir, new_dir] : renames) rename_legacy_dir(old_dir, new_dir);
}

void migrate_legacy_launcher_dir(const fs::path& game_dir) {
    rename_legacy_dir(game_dir / "vosmarel", game_dir / "ruvo");
}

fs::path launcher_hidden_dir(const fs::path& game_dir) {
    auto hidden = game_dir / ".ruvo";
    // This runs on every call; once the move has succeeded the old folder is gone and the rename
    // returns at its first check. The new path is returned even if the move failed, and the folder
    // may not exist.
    rename_legacy_dir(game_dir / ".vosmarel", hidden);
    return hidden;
}

}  // namespace ruvo::core
