#pragma once
// The owner's own JAR or ZIP added as managed custom content: tested like a download, stored
// under a made-up name, recorded with `local` true. Never replaces anything; the same bytes in
// the same scope are refused.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "server/extensions/extension_records.hpp"
#include "server/state/local_server_state.hpp"

namespace ruvo::server {

inline constexpr std::string_view choose_regular_file_text = "Choose a regular JAR or ZIP file.";
inline constexpr std::string_view already_installed_text = "This file is already installed for this server or world.";

// Any record, enabled or not, with this hash in the scope of `world`.
bool find_duplicate_extension(const std::vector<Extension>& records, std::string_view hash,
                              const std::optional<std::string>& world);

// The source's file stem, at most 120 characters; "Custom content" when there is none.
std::string imported_title(const std::filesystem::path& source);

// Writes and flushes the bytes into the created target, then rewrites the store with the record.
Result<void> store_imported_extension(int target_fd, std::string_view bytes, Extension record,
                                      std::vector<Extension> records, const std::filesystem::path& server_dir);

// Blocking: the whole import under the file claim.
Result<void> import_custom_extension(LocalServerState& state, const std::filesystem::path& server_dir,
                                     std::string_view kind, const std::filesystem::path& source);

}  // namespace ruvo::server
