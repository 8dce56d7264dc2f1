#pragma once
// ruvo-command-report.json: the command tree that the installed official server's data
// generator wrote, kept with the server version it came from.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace ruvo::server {

inline constexpr std::string_view command_report_file = "ruvo-command-report.json";
inline constexpr std::uint64_t command_report_limit = 16777216;

struct Report {
    std::string version;
    // Any JSON value, kept whole; objects' children in byte order of their names, as the hints
    // walk them.
    nlohmann::json tree;
};

// The whole file content as a report: one JSON object with a string `version` and a `tree`,
// each given once; other keys are dropped. A fault says what is wrong (no user sees it).
Result<Report> read_command_report(std::string_view content);

// The report when it is readable and belongs to `configured_version`; nothing otherwise.
std::optional<Report> load_command_report(const std::filesystem::path& server_dir,
                                          std::string_view configured_version);

// Writes the report, the tree in the order it was generated.
Result<void> write_command_report(const std::filesystem::path& server_dir, std::string_view version,
                                  const nlohmann::ordered_json& tree);

}  // namespace ruvo::server
