/*
 * Keeps the undo journal as one JSON file that is read whole, changed in memory and written back
 * whole. Appending and clearing hold the journal lock for their entire run, while loading and
 * saving take no lock themselves, so other code that changes the journal must hold it around both.
 */
#include "crash/undo_store.hpp"

#include <system_error>

#include <fmt/format.h>

#include "core/atomic_file.hpp"
#include "core/json_store.hpp"

namespace ruvo::crash {

namespace fs = std::filesystem;

std::mutex CRASH_FIX_JOURNAL_LOCK;

namespace undo_store_detail {

constexpr std::string_view legacy_undo_file_name = "crash_fix_undo.json";
constexpr std::string_view unreadable_journal_text =
    "The undo journal could not be read and was left as it is.";

Result<CrashFixUndoStore> read_undo_store(std::string_view text) { return json::read_text<CrashFixUndoStore>(text); }

}  // namespace undo_store_detail

LoadedUndoStore load_crash_fix_undo_store_checked(const fs::path& launcher_data_dir) {
    // A failed removal is reported here instead of thrown, and the load goes on regardless.
    std::error_code ignored;
    fs::remove(launcher_data_dir / undo_store_detail::legacy_undo_file_name, ignored);
    auto loaded = core::load_store(launcher_data_dir / undo_store_file_name, undo_store_detail::read_undo_store,
                                   CrashFixUndoStore{});
    return {std::move(loaded.value), loaded.savable};
}

// Drops the savable flag, so a caller that means to write the journal back needs the checked load.
CrashFixUndoStore load_crash_fix_undo_store(const fs::path& launcher_data_dir) {
    return load_crash_fix_undo_store_checked(launcher_data_dir).store;
}

std::string unique_undo_id(const CrashFixUndoStore& store, const std::string& base) {
    const auto taken = [&](const std::string& id) {
        for (const auto& entry : store.entries) {
            if (entry.id == id) return true;
        }
        return false;
    };
    std::string id = base;
    // Each try starts again from `base`: with "fix" and "fix-2" taken, the result is "fix-3", not
    // "fix-2-2".
    for (int n = 2; taken(id); ++n) id = fmt::format("{}-{}", base, n);
    return id;
}

Result<std::string> append_crash_fix_undo_entry(const fs::path& launcher_data_dir, CrashFixUndoEntry entry) {
    // The mutex is not recursive, so a caller must not already hold it.
    std::lock_guard lock(CRASH_FIX_JOURNAL_LOCK);
    auto loaded = load_crash_fix_undo_store_checked(launcher_data_dir);
    if (!loaded.savable) return fail(std::string(undo_store_detail::unreadable_journal_text));
    entry.id = unique_undo_id(loaded.store, entry.id);
    // Copied before the entry is moved into the list, since the id is still needed for the answer.
    std::string id = entry.id;
    auto& entries = loaded.store.entries;
    entries.insert(entries.begin(), std::move(entry));
    // New entries go in front, so cutting the tail drops the oldest: an eleventh entry pushes out
    // the last one.
    if (entries.size() > undo_entries_kept) entries.resize(undo_entries_kept);
    if (auto saved = save_crash_fix_undo_store(launcher_data_dir, loaded.store); !saved) return fail(saved.error());
    return id;
}

Result<void> clear_crash_fix_undo_store(const fs::path& launcher_data_dir) {
    std::lock_guard lock(CRASH_FIX_JOURNAL_LOCK);
    return save_crash_fix_undo_store(launcher_data_dir, CrashFixUndoStore{});
}

CrashFixUndoInfo crash_fix_undo_info(const CrashFixUndoStore& store) {
    CrashFixUndoInfo info;
    // The patch is left out of the info; only the descriptive fields are copied.
    for (const auto& entry : store.entries) {
        info.entries.push_back(
            {entry.id, entry.applied_at, entry.summary, !entry.destructive_ops.empty(), entry.destructive_ops});
    }
    return info;
}

Result<void> save_crash_fix_undo_store(const fs::path& launcher_data_dir, const CrashFixUndoStore& store) {
    return core::write_file_atomic(launcher_data_dir / undo_store_file_name, json::write_record_pretty(store));
}

}  // namespace ruvo::crash
