#pragma once
// The selected world after new server software: a played world of other software is never
// handed over in place, it gets a converted copy for the new software, which is then selected;
// a world without level.dat just follows the server.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::server::software {

// "{level name} ({software} copy)", "World" standing in for an empty level name.
std::string software_copy_name(std::string_view level_name, std::string_view software);

// While the software is staged: the id of a new copy of the selected world when that world was
// played by other software, else none. The source world stays as it was.
Result<std::optional<std::string>> prepare_world_for_software(const std::filesystem::path& server_dir,
                                                              std::string_view software);

// In the commit: the copy is selected; without one, the selected world's record (when it has
// one) is stamped with the new software.
Result<void> update_world_for_software(const std::filesystem::path& server_dir, const std::optional<std::string>& world_id,
                                       std::string_view software);

}  // namespace ruvo::server::software
