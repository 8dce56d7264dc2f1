#pragma once
// One run of the converter tool on a folder: its output logged to "converter.log" in that
// folder, a time limit, and no process left behind on any way out.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::resource_packs {

inline constexpr std::chrono::milliseconds converter_time_limit{180'000};
inline constexpr std::chrono::milliseconds converter_poll_interval{200};
inline constexpr std::size_t converter_log_tail_chars = 500;

// The last 500 characters of the trimmed log; empty when it cannot be read or is not UTF-8.
std::string read_converter_log_tail(const std::filesystem::path& log);

// java -jar JAR --input INPUT --from FROM --to TO, in INPUT. Fails with "ResourcePackConverter
// failed ({code}). " or "ResourcePackConverter timed out. " followed by the log's tail.
Result<void> run_resource_pack_converter(const std::string& java, const std::filesystem::path& jar,
                                         const std::filesystem::path& input, std::string_view from,
                                         std::string_view to,
                                         std::chrono::milliseconds time_limit = converter_time_limit,
                                         std::chrono::milliseconds poll_interval = converter_poll_interval);

}  // namespace ruvo::resource_packs
