#pragma once
// The two ways a stored sharing setup is replaced, both in step with the sharing session: the
// user's import of a setup file, and the managed setup the address service provisions.

#include <string_view>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "hosting/local_hosting_state.hpp"
#include "hosting/sharing/sharing_setup.hpp"
#include "server/state/local_server_state.hpp"

namespace ruvo::hosting {

inline constexpr std::string_view stop_before_import_text = "Stop sharing before importing a different setup.";
inline constexpr std::string_view setup_path_text = "Invalid sharing configuration path.";
inline constexpr std::string_view setup_not_saved_text = "The sharing setup could not be saved.";
inline constexpr std::string_view address_not_saved_text = "The address setup could not be saved.";
inline constexpr std::string_view backup_failed_text = "The previous sharing setup could not be backed up.";

Result<HostingStatus> local_hosting_import(core::AppHandle& app, LocalHostingState& state,
                                           server::LocalServerState& server, std::string source);

// Stores a managed setup. The same host and token leave everything as it is; otherwise the new
// setup is written and then sharing stops (a failure leaves it running), and the first managed
// setup that replaces a manual one keeps that file, byte for byte, in manual-backup.json.
Result<void> apply_managed_setup(core::AppHandle& app, LocalHostingState& state, const SharingProfile& profile);

}  // namespace ruvo::hosting
