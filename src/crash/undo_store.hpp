#pragma once
// The crash-fix undo journal: what each applied batch of fixes changed, newest first, so that a
// batch can be put back. It lives in "crash_fix_undo_v2.json" in the launcher data folder of
// the active game directory, rewritten whole on every change.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "core/result.hpp"

namespace ruvo::crash {

inline constexpr std::string_view undo_store_file_name = "crash_fix_undo_v2.json";

// One key with its value before and after a batch; null stands for an absent key.
struct FieldChange {
    std::string key;
    nlohmann::ordered_json before;
    nlohmann::ordered_json after;
    bool operator==(const FieldChange&) const = default;
};

struct CrashFixPatch {
    std::vector<FieldChange> settings;
    std::string modpack_id;
    std::vector<FieldChange> modpack_fields;
    std::vector<FieldChange> mods;
    std::vector<FieldChange> overrides;
    std::optional<FieldChange> active_modpack;
    std::optional<FieldChange> game_instance;
    bool operator==(const CrashFixPatch&) const = default;
};

struct CrashFixUndoEntry {
    std::string id;
    std::string applied_at;
    std::string summary;
    CrashFixPatch patch;
    std::vector<std::string> destructive_ops;
    bool operator==(const CrashFixUndoEntry&) const = default;
};

struct CrashFixUndoStore {
    std::vector<CrashFixUndoEntry> entries;
    bool operator==(const CrashFixUndoStore&) const = default;
};

constexpr auto json_fields(json::For<FieldChange>) {
    return json::record<FieldChange>("FieldChange", json::field("key", &FieldChange::key),
                                     json::field("before", &FieldChange::before),
                                     json::field("after", &FieldChange::after));
}

constexpr auto json_fields(json::For<CrashFixPatch>) {
    return json::record<CrashFixPatch>(
        "CrashFixPatch", json::field("settings", &CrashFixPatch::settings),
        json::field("modpack_id", &CrashFixPatch::modpack_id),
        json::field("modpack_fields", &CrashFixPatch::modpack_fields),
        json::field("mods", &CrashFixPatch::mods), json::field("overrides", &CrashFixPatch::overrides),
        json::field("active_modpack", &CrashFixPatch::active_modpack),
        json::field("game_instance", &CrashFixPatch::game_instance));
}

constexpr auto json_fields(json::For<CrashFixUndoEntry>) {
    return json::record<CrashFixUndoEntry>(
        "CrashFixUndoEntry", json::field("id", &CrashFixUndoEntry::id),
        json::field("applied_at", &CrashFixUndoEntry::applied_at),
        json::field("summary", &CrashFixUndoEntry::summary), json::field("patch", &CrashFixUndoEntry::patch),
        json::field("destructive_ops", &CrashFixUndoEntry::destructive_ops));
}

constexpr auto json_fields(json::For<CrashFixUndoStore>) {
    return json::record<CrashFixUndoStore>("CrashFixUndoStore",
                                           json::field("entries", &CrashFixUndoStore::entries));
}

// Writes the whole journal as pretty JSON into `launcher_data_dir` (created when missing),
// replacing the file; the write's error text on failure.
Result<void> save_crash_fix_undo_store(const std::filesystem::path& launcher_data_dir,
                                       const CrashFixUndoStore& store);

}  // namespace ruvo::crash
