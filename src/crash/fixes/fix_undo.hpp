#pragma once
// Putting a fix batch back: every recorded value that nothing has changed since returns to its
// before-value; the rest are kept and counted.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "crash/undo_store.hpp"

namespace ruvo::crash {

inline constexpr std::string_view undo_entry_not_found_text = "Undo entry not found.";

// For each change whose key still holds its after-value: the before-value, or no key for a null
// before. Any other change leaves the object alone and adds one to `left`.
void restore_field_changes(nlohmann::ordered_json& object, const std::vector<FieldChange>& changes,
                           std::uint32_t& left);

// Undoes the entry `undo_id` of the active game directory's journal; answers how many changes
// were left as they were. The journal is written back to the folder it was read from.
Result<std::uint32_t> undo_crash_fix(core::AppHandle& app, const std::string& undo_id);

CrashFixUndoInfo get_crash_fix_undo_info();

}  // namespace ruvo::crash
