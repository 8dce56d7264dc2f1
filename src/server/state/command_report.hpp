#pragma once
// ruvo-command-report.json: the command tree that the installed official server's data
// generator wrote, kept with the server version it came from.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace ruvo::server {

inline constexpr std::string_view command_report_file = "ruvo-command-report.json";
inline constexpr std::uint64_t command_report_limit = 16777216;

struct CommandReport {
    std::string version;
    // Children in byte order of their names, as the hints walk them.
    nlohmann::json tree;
};

// The report when it is readable and belongs to `configured_version`; nothing otherwise.
std::optional<CommandReport> load_command_report(const std::filesystem::path& server_dir,
                                                 std::string_view configured_version);

// Writes the report, the tree in the order it was generated.
Result<void> write_command_report(const std::filesystem::path& server_dir, std::string_view version,
                                  const nlohmann::ordered_json& tree);

}  // namespace ruvo::server
