#pragma once
// The one commit of new content files: tests first (foreign files, edited installed files, the
// resulting list), then the moves, the store written last, and every move undone in reverse
// when a later step fails. The caller holds the file claim and owns the staging folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "server/extensions/extension_records.hpp"
#include "server/state/local_server_state.hpp"

namespace ruvo::server {

inline constexpr std::string_view foreign_file_text = "A file with this name already exists and is not managed by RUVO.";
inline constexpr std::string_view installed_file_changed_text =
    "An installed content file was changed. Keep a copy and remove it manually before updating.";
inline constexpr std::string_view invalid_content_path_text = "Invalid content path.";

struct NewExtensionFile {
    Extension record;         // its `path` is where the file goes
    std::string staged_name;  // its name in the staging folder
};

// "Installed {n} project(s), including required dependencies. Start the server to load them."
std::string installed_projects_line(std::size_t count);

// Each new entry replaces the installed records of its project in the scope of `world`.
Result<void> install_extension_file(LocalServerState& state, const std::filesystem::path& server_dir,
                                    std::vector<Extension> installed, std::vector<NewExtensionFile> entries,
                                    const std::optional<std::string>& world, const std::filesystem::path& stage);

}  // namespace ruvo::server
