/*
 * Deletes one game version with the versions that depend on it, their natives, its mod
 * installations, the Fabric cache and its asset index, while asset objects go only when their
 * digest fails. reinstall_version_files checks the id and that the game files are free before it
 * builds a Repair, which collects labels and counts in a single result until take_result moves it
 * out. The order of steps matters, because the records that name the index and the dependents are
 * deleted on the way. The first failed removal ends the run.
 */
#include "versions/upkeep/version_repair.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "core/names.hpp"
#include "core/text/utf8.hpp"
#include "settings/instances.hpp"
#include "versions/upkeep/asset_check.hpp"
#include "versions/upkeep/game_files_guard.hpp"
#include "versions/upkeep/json_value.hpp"
#include "versions/upkeep/shader_caches.hpp"
#include "versions/upkeep/upkeep_folders.hpp"

namespace ruvo::versions {

namespace fs = std::filesystem;

namespace version_repair_detail {

constexpr std::size_t max_version_id_bytes = 80;

bool is_version_id_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.' || c == '_';
}

// Reads for example versions/1.20.1/1.20.1.json. The name goes into the path unchecked, so callers
// pass one that has met is_valid_version_id.
std::optional<nlohmann::json> version_record(const fs::path& versions, std::string_view name) {
    const std::string id(name);
    return read_json_value(versions / id / (id + ".json"));
}

// The asset index id named by the version's record, when it is a valid id.
std::optional<std::string> asset_index_id(const fs::path& versions, std::string_view id) {
    const auto record = version_record(versions, id);
    if (!record || !record->is_object()) return std::nullopt;
    const auto index = record->find("assetIndex");
    if (index == record->end()) return std::nullopt;
    auto index_id = string_member(*index, "id");
    // This id comes from a file and ends up in a path that is deleted, so it must meet the same
    // rules as a version id.
    if (!index_id || !is_valid_version_id(*index_id)) return std::nullopt;
    return index_id;
}

std::vector<ListedFolder> dependent_versions(const fs::path& versions, std::string_view id) {
    std::vector<ListedFolder> found = folders_in(versions);
    // The version itself is never in this list, as is_dependent_version refuses an equal name;
    // remove_version_files deletes it separately.
    std::erase_if(found, [&](const ListedFolder& folder) { return !is_dependent_version(versions, id, folder.name); });
    return found;
}

// "-" and the id with its dots as dashes: how mod installations name the version they are for.
std::string mod_install_suffix(std::string_view id) {
    // 1.20.1 gives "-1-20-1", which fits "pack-1-20-1". The leading dash keeps "pack-11-20-1" out.
    std::string suffix = "-" + std::string(id);
    std::ranges::replace(suffix, '.', '-');
    return suffix;
}

class Repair {
public:
    Repair(const fs::path& app_data, std::string id, const RepairOptions& options)
        : versions_(app_data / "versions"), natives_(app_data / "natives"), assets_(app_data / "assets"),
          id_(std::move(id)), options_(options) {}

    Result<void> remove_version_files(const fs::path& game_dir) {
        // Both looked up before anything goes: the record and the dependents' records are removed below.
        const auto index_id = asset_index_id(versions_, id_);
        for (const ListedFolder& dependent : dependent_versions(versions_, id_)) {
            if (auto r = remove(dependent.path, fmt::format("Loader files ({})", dependent.name)); !r) return r;
            // A dependent without natives needs no test: a missing path succeeds and adds no
            // label.
            if (auto r = remove(natives_ / dependent.name, fmt::format("Natives ({})", dependent.name)); !r) return r;
        }
        if (auto r = remove(versions_ / id_, fmt::format("Game files ({})", id_)); !r) return r;
        if (auto r = remove(natives_ / id_, fmt::format("Natives ({})", id_)); !r) return r;
        if (auto r = remove_mod_installations(game_dir / "cloud-mods"); !r) return r;
        if (auto r = remove(game_dir / ".fabric", "Fabric cache"); !r) return r;
        // Without a usable record there is no index to check objects against, and the repair still
        // counts as done.
        if (!index_id) return {};
        // Must come before the next line, since the digests are read from the index file deleted
        // there.
        result_.broken_assets = check_asset_objects(assets_, *index_id);
        return remove(assets_ / "indexes" / (*index_id + ".json"), fmt::format("Asset index ({})", *index_id));
    }

    void clear_shader_caches() { result_.shader_caches = clear_gpu_shader_caches(options_.shader_cache_folders); }

    CacheClearResult take_result() { return std::move(result_); }

private:
    Result<void> remove(const fs::path& path, std::string_view label) {
        return remove_cache_entry(path, label, result_.cleared, options_.removal);
    }

    Result<void> remove_mod_installations(const fs::path& cloud_mods) {
        const std::string suffix = mod_install_suffix(id_);
        for (const ListedFolder& folder : folders_in(cloud_mods)) {
            if (!folder.name.ends_with(suffix) || !core::is_safe_file_name(folder.name)) continue;
            if (auto r = remove(folder.path, fmt::format("Installed mods ({})", folder.name)); !r) return r;
        }
        return {};
    }

    fs::path versions_, natives_, assets_;
    std::string id_;
    // Held by reference, so the options must outlive the repair.
    const RepairOptions& options_;
    CacheClearResult result_;
};

}  // namespace version_repair_detail

bool is_valid_version_id(std::string_view id) {
    // The permitted characters alone would let a name such as ".." through, so the id must also
    // pass is_safe_file_name.
    return !id.empty() && id.size() <= version_repair_detail::max_version_id_bytes &&
           std::ranges::all_of(id, version_repair_detail::is_version_id_char) && core::is_safe_file_name(id);
}

bool is_dependent_version(const fs::path& versions, std::string_view id, std::string_view name) {
    if (name == id || !is_valid_version_id(name)) return false;
    // For 1.20.1 the name "1.20.1-forge" depends by its prefix, while "1.20.10" does not, as its
    // rest "0" has no dash in front. A name such as "fabric-loader-1.20.1" is recognised only
    // through its record.
    if (name.starts_with(id) && name.substr(id.size()).starts_with('-')) return true;
    const auto record = version_repair_detail::version_record(versions, name);
    // An absent inheritsFrom is an empty optional, which equals no id, so such a version is left
    // alone.
    return record && string_member(*record, "inheritsFrom") == id;
}

Result<CacheClearResult> reinstall_version_files(core::AppHandle& app, std::string_view version_id,
                                                 bool clear_shader_caches, const RepairOptions& options) {
    // Trimmed first because the validation admits no spaces: " 1.20.1 " is repaired as "1.20.1".
    const std::string id(core::trim_white_space(version_id));
    if (!is_valid_version_id(id)) return fail(std::string(invalid_version_text));
    if (auto free = free_game_files(); !free) return fail(free.error());
    auto app_data = upkeep_app_data(app);
    if (!app_data) return fail(app_data.error());

    version_repair_detail::Repair repair(*app_data, id, options);
    if (auto removed = repair.remove_version_files(settings::active_game_dir(&app)); !removed) {
        return fail(removed.error());
    }
    // Reached only when every removal went through, so a failed repair leaves the shader caches
    // untouched.
    if (clear_shader_caches) repair.clear_shader_caches();
    announce_caches_cleared(app);
    return repair.take_result();
}

Result<CacheClearResult> reinstall_version(core::AppHandle& app, std::string version_id, bool clear_shader_caches) {
    RepairOptions options;
    // The folders are looked up here because reinstall_version_files takes them from the options
    // alone; with an empty list the flag would clear nothing.
    if (clear_shader_caches) options.shader_cache_folders = gpu_shader_cache_folders();
    return reinstall_version_files(app, version_id, clear_shader_caches, options);
}

}  // namespace ruvo::versions
