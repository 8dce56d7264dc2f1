#pragma once
// The launcher state a fix batch may change, captured before and after it, and the difference
// of the two as the journal keeps it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "crash/undo_store.hpp"

namespace ruvo::crash {

struct CrashFixSnapshot {
    std::string modpack_id;
    std::string active_modpack_id;
    std::string active_instance_id;
    nlohmann::ordered_json settings;  // the settings.json object
    nlohmann::ordered_json modpack;   // null when the store has no such modpack
};

// `modpack_id`: the modpack to describe, else the active one. `settings_folder`: the launcher
// data folder whose settings to read, else the active game directory's.
Result<CrashFixSnapshot> snapshot_crash_fix_state(core::AppHandle& app, std::optional<std::string> modpack_id,
                                                  const std::optional<std::filesystem::path>& settings_folder);

// One change per key (in byte order) whose values differ; absent and null are the same.
std::vector<FieldChange> diff_json_objects(const nlohmann::ordered_json& before, const nlohmann::ordered_json& after,
                                           const std::vector<std::string_view>& excluded);

// The modpack's mods keyed by slug; a later mod with the same slug replaces an earlier one.
nlohmann::ordered_json mods_by_slug(const nlohmann::ordered_json& modpack);

CrashFixPatch diff_crash_fix_state(const CrashFixSnapshot& before, const CrashFixSnapshot& after);

// Nothing that an undo could put back.
bool patch_is_empty(const CrashFixPatch& patch);

// The settings of one launcher data folder as a JSON object: the active folder's through the
// settings service, another's straight from its file.
Result<nlohmann::ordered_json> settings_json_in(core::AppHandle& app, const std::filesystem::path& folder);

}  // namespace ruvo::crash
