#pragma once
// Enabling, disabling and removing one managed content file together with its record. A file
// that differs from what was installed is never touched; a removed file goes to
// "removed-content", never away.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "server/state/local_server_state.hpp"

namespace ruvo::server {

inline constexpr std::string_view removed_content_folder = "removed-content";
inline constexpr std::string_view not_installed_text = "Content project is not installed.";
inline constexpr std::string_view still_required_text =
    "Another enabled project requires this dependency. Remove or disable that project first.";
inline constexpr std::string_view content_modified_text = "Content file was modified. Keep a copy before changing it.";
inline constexpr std::string_view invalid_disabled_path_text = "Invalid disabled content path.";
inline constexpr std::string_view unknown_action_text = "Unknown content action.";
inline constexpr std::string_view target_taken_text = "Target content filename already exists.";
inline constexpr std::string_view linked_removed_folder_text = "Content archive cannot be a linked directory.";

// `action` is "enable", "disable" or "remove". Removing a record whose file is gone drops the
// record: nothing is left to keep, and the record would otherwise block every start.
Result<void> apply_extension_action(LocalServerState& state, const std::filesystem::path& server_dir,
                                    std::string_view project_id, const std::optional<std::string>& world,
                                    std::string_view action);

}  // namespace ruvo::server
