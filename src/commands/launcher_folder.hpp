#pragma once
// The launcher data folder of the active game directory, where the crash-fix journal lives.

#include <filesystem>
#include <optional>

#include "settings/instances.hpp"

namespace ruvo::commands {

inline std::optional<std::filesystem::path> launcher_data_dir() { return settings::launcher_data_dir(); }

}  // namespace ruvo::commands
