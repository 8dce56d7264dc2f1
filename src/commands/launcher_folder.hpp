#pragma once
// The launcher data folder of the active game directory, where the crash-fix journal lives.
// It is resolved by the settings, which this version does not have yet: until they are wired
// here, commands that write into it answer that they are not available.

#include <filesystem>
#include <optional>

namespace ruvo::commands {

inline std::optional<std::filesystem::path> launcher_data_dir() { return std::nullopt; }

}  // namespace ruvo::commands
