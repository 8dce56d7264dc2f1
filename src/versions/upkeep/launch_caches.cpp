/*
 * Deletes what launching has downloaded or unpacked, either every cache or one version's natives.
 * Both ways first make sure that no launch holds the files and that the id passes
 * validate_file_name. The full wipe then runs through one CacheWipe, which gathers a label for
 * each entry that was really there and stops at the first failure. The labels are moved out at the
 * end, and the event follows only a complete wipe.
 */
#include "versions/upkeep/launch_caches.hpp"

#include <fmt/format.h>

#include "core/names.hpp"
#include "core/text/utf8.hpp"
#include "mods/basics/ruvoui_cache.hpp"
#include "settings/instances.hpp"
#include "settings/settings_file.hpp"
#include "versions/upkeep/game_files_guard.hpp"
#include "versions/upkeep/upkeep_folders.hpp"

namespace ruvo::versions {

namespace fs = std::filesystem;

namespace launch_caches_detail {

bool is_blank(const std::optional<std::string>& text) { return !text || core::trim_white_space(*text).empty(); }

// The argument as given when it says anything, else the version picked last in the settings.
Result<std::string> chosen_version(core::AppHandle& app, std::optional<std::string> argument) {
    // Only the test trims: " 1.20.1 " is returned with its spaces, while "  " falls back to the
    // settings. The test also guards the dereference, as an absent argument counts as blank.
    if (!is_blank(argument)) return std::move(*argument);
    auto selected = settings::load_settings(app).selected_version;
    if (is_blank(selected)) return fail(std::string(no_version_selected_text));
    return std::move(*selected);
}

struct CacheEntry {
    fs::path path;
    std::string label;
};

// The entries after the natives, in the order of work.
std::vector<CacheEntry> entries_after_natives(const fs::path& app_data, const std::string& version_id) {
    // Just one folder under versions goes, for example versions/1.20.1; the other four folders go
    // whole, whatever version used them.
    return {
        {app_data / "versions" / version_id, fmt::format("Version cache ({})", version_id)},
        {app_data / "libraries", "Downloaded libraries (Minecraft + Fabric)"},
        {app_data / "loaders", "Forge/NeoForge installers"},
        {app_data / "assets", "Downloaded assets"},
        {app_data / "runtime", "Java runtime cache"},
    };
}

// One wipe in progress. It keeps the labels across calls, so their order is the order of the
// removals.
class CacheWipe {
public:
    explicit CacheWipe(const CacheRemoval& removal) : removal_(removal) {}

    Result<void> remove(const fs::path& path, std::string_view label) {
        return remove_cache_entry(path, label, labels_, removal_);
    }

    // Every folder right inside `natives`; plain files there stay.
    Result<void> remove_natives(const fs::path& natives) {
        std::error_code ec;
        // Follows links, so a natives folder that is itself a link is still entered and its
        // sub-folders are removed. A missing or unreadable one counts as nothing to do.
        if (!fs::is_directory(natives, ec)) return {};
        for (const ListedFolder& folder : folders_in(natives)) {
            if (auto removed = remove(folder.path, fmt::format("Natives cache ({})", folder.name)); !removed) {
                return removed;
            }
        }
        return {};
    }

    // Empties the wipe's own list, so it belongs after the last removal.
    std::vector<std::string> take_labels() { return std::move(labels_); }

private:
    // Held by reference, so the CacheRemoval must outlive the wipe. A defaulted argument does, as
    // it lives until the caller's full expression ends.
    const CacheRemoval& removal_;
    std::vector<std::string> labels_;
};

Result<ClearedCaches> wipe_folders(const fs::path& app_data, const fs::path& game_dir, const fs::path& ruvoui_cache,
                                   const std::string& version_id, const CacheRemoval& removal) {
    CacheWipe wipe(removal);
    const fs::path cloud_mods = game_dir / "cloud-mods";
    if (auto removed = wipe.remove(cloud_mods, "Mod installation cache (cloud-mods)"); !removed) return fail(removed.error());
    // A failure to create the folder again does not stop the wipe. Where cloud-mods was a link,
    // the link is gone by now and a real folder takes its place.
    std::error_code ignored;
    fs::create_directories(cloud_mods, ignored);  // the mods screen expects the folder

    const CacheEntry before_natives[] = {
        {ruvoui_cache, "RuvoUI version cache"},
        {app_data / "mods", "Legacy mods folder"},
        {app_data / "clipboard-local-mods", "Clipboard mod staging"},
        {game_dir / ".fabric", "Fabric game cache"},
    };
    for (const CacheEntry& entry : before_natives) {
        if (auto removed = wipe.remove(entry.path, entry.label); !removed) return fail(removed.error());
    }
    if (auto removed = wipe.remove_natives(app_data / "natives"); !removed) return fail(removed.error());
    for (const CacheEntry& entry : entries_after_natives(app_data, version_id)) {
        if (auto removed = wipe.remove(entry.path, entry.label); !removed) return fail(removed.error());
    }
    return ClearedCaches{wipe.take_labels()};
}

}  // namespace launch_caches_detail

Result<ClearedCaches> wipe_launch_caches(core::AppHandle& app, std::optional<std::string> version_id,
                                         const CacheRemoval& removal) {
    namespace detail = launch_caches_detail;
    if (auto free = free_game_files(); !free) return fail(free.error());
    auto chosen = detail::chosen_version(app, std::move(version_id));
    if (!chosen) return fail(chosen.error());
    // The id becomes a folder name under versions that is deleted with all its content, so it is
    // tested before a path is built from it.
    if (auto safe = core::validate_file_name(*chosen); !safe) return fail(safe.error());
    auto app_data = upkeep_app_data(app);
    if (!app_data) return fail(app_data.error());
    const fs::path game_dir = settings::active_game_dir(&app);

    auto cleared = detail::wipe_folders(*app_data, game_dir, mods::ruvoui_cache_dir(&app), *chosen, removal);
    if (cleared) announce_caches_cleared(app);
    return cleared;
}

Result<void> wipe_natives_cache(core::AppHandle& app, std::string_view version_id, const CacheRemoval& removal) {
    // Trimmed for use as well, unlike in the full wipe, and a blank id is an error here instead of
    // a reason to ask the settings.
    const std::string id(core::trim_white_space(version_id));
    if (id.empty()) return fail(std::string(no_version_selected_text));
    if (auto safe = core::validate_file_name(id); !safe) return safe;
    if (auto free = free_game_files(); !free) return free;
    auto app_data = upkeep_app_data(app);
    if (!app_data) return fail(app_data.error());

    const fs::path natives = *app_data / "natives" / id;
    std::error_code ec;
    // remove_cache_entry takes a missing path as success, so absence has to be found here to be
    // reported. Links are not followed, so a link whose target is gone still counts as present and
    // is removed.
    const auto status = fs::symlink_status(natives, ec);
    if (ec || status.type() == fs::file_type::not_found) {
        return fail(fmt::format("No natives cache found for version '{}' at {}", id, natives.string()));
    }
    std::vector<std::string> labels;  // this command shows no labels
    return remove_cache_entry(natives, {}, labels, removal);
}

Result<ClearedCaches> clear_launch_caches(core::AppHandle& app, std::optional<std::string> version_id) {
    return wipe_launch_caches(app, std::move(version_id));
}

Result<void> clear_natives_cache(core::AppHandle& app, std::string version_id) {
    return wipe_natives_cache(app, version_id);
}

}  // namespace ruvo::versions
