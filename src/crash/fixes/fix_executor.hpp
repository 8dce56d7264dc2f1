#pragma once
// Applying a batch of crash fixes the player accepted: each command in order, a failed one
// kept as a warning, and what the batch changed recorded as one undo entry.

#include <optional>
#include <string>
#include <vector>

#include "core/app_handle.hpp"
#include "core/json/json.hpp"
#include "core/result.hpp"
#include "crash/fix_commands.hpp"

namespace ruvo::crash {

inline constexpr std::string_view cache_notice_text =
    "Cached files were deleted. They download again on the next launch; this part can't be undone.";

struct CrashFixResult {
    std::vector<std::string> applied;
    std::vector<std::string> warnings;
    std::optional<std::string> undo_id;
    bool operator==(const CrashFixResult&) const = default;
};

constexpr auto json_fields(json::For<CrashFixResult>) {
    return json::record<CrashFixResult>("CrashFixResult", json::field("applied", &CrashFixResult::applied),
                                        json::field("warnings", &CrashFixResult::warnings),
                                        json::field("undo_id", &CrashFixResult::undo_id));
}

// One command against the services; its failure text, which the batch turns into a warning.
Result<void> apply_crash_fix_command(core::AppHandle& app, const CrashFixCommand& command,
                                     const std::string& batch_modpack_id);

Result<CrashFixResult> apply_crash_fix_commands(core::AppHandle& app, const std::vector<CrashFixCommand>& commands);

}  // namespace ruvo::crash
