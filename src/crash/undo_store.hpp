#pragma once
// The crash-fix undo journal: what each applied batch of fixes changed, newest first, so that a
// batch can be put back. It lives in "crash_fix_undo_v2.json" in the launcher data folder of
// the active game directory, rewritten whole on every change.

#include <filesystem>
#include <mutex>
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
    // The launcher data folder whose settings.json the settings changes belong to; none in
    // entries written before it was kept, which restore into the active folder.
    std::optional<std::string> settings_folder;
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
        json::field("game_instance", &CrashFixPatch::game_instance),
        json::field("settings_folder", &CrashFixPatch::settings_folder).omit_if_none());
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

struct CrashFixUndoInfoEntry {
    std::string id;
    std::string applied_at;
    std::string summary;
    bool has_destructive_ops = false;
    std::vector<std::string> destructive_ops;
    bool operator==(const CrashFixUndoInfoEntry&) const = default;
};

struct CrashFixUndoInfo {
    std::vector<CrashFixUndoInfoEntry> entries;
    bool operator==(const CrashFixUndoInfo&) const = default;
};

constexpr auto json_fields(json::For<CrashFixUndoInfoEntry>) {
    using E = CrashFixUndoInfoEntry;
    return json::record<E>("CrashFixUndoInfoEntry", json::field("id", &E::id),
                           json::field("applied_at", &E::applied_at), json::field("summary", &E::summary),
                           json::field("has_destructive_ops", &E::has_destructive_ops),
                           json::field("destructive_ops", &E::destructive_ops));
}

constexpr auto json_fields(json::For<CrashFixUndoInfo>) {
    return json::record<CrashFixUndoInfo>("CrashFixUndoInfo", json::field("entries", &CrashFixUndoInfo::entries));
}

inline constexpr std::size_t undo_entries_kept = 10;

// Held around every read-change-write of a journal (append, undo, clear), so that a batch
// finishing on the blocking pool and a command from the page never drop each other's changes.
extern std::mutex CRASH_FIX_JOURNAL_LOCK;

// The journal read from disk, and whether it may be written over: false when the file is
// there but could not be read for a system reason (left alone).
struct LoadedUndoStore {
    CrashFixUndoStore store;
    bool savable = true;
};

// Removes the legacy "crash_fix_undo.json" first. A missing journal reads empty; one that does
// not parse is moved aside (so no later write destroys it) and reads empty.
LoadedUndoStore load_crash_fix_undo_store_checked(const std::filesystem::path& launcher_data_dir);
CrashFixUndoStore load_crash_fix_undo_store(const std::filesystem::path& launcher_data_dir);

// "base" when no entry has that id, else "base-2", "base-3", ...
std::string unique_undo_id(const CrashFixUndoStore& store, const std::string& base);

// Under the journal lock: puts the entry first with an id no other entry has, keeps the ten
// newest and writes the journal. Answers the id stored.
Result<std::string> append_crash_fix_undo_entry(const std::filesystem::path& launcher_data_dir,
                                                CrashFixUndoEntry entry);

// Under the journal lock: an empty journal, whether or not one was there.
Result<void> clear_crash_fix_undo_store(const std::filesystem::path& launcher_data_dir);

CrashFixUndoInfo crash_fix_undo_info(const CrashFixUndoStore& store);

// Writes the whole journal as pretty JSON into `launcher_data_dir` (created when missing),
// replacing the file; the write's error text on failure.
Result<void> save_crash_fix_undo_store(const std::filesystem::path& launcher_data_dir,
                                       const CrashFixUndoStore& store);

}  // namespace ruvo::crash
