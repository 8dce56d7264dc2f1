#pragma once
// The official server jar, streamed into place with its published size and SHA-1 checked.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/http/client.hpp"
#include "core/result.hpp"
#include "server/process/official_records.hpp"

namespace ruvo::server {

inline constexpr std::uint64_t official_jar_limit = 268435456;

inline constexpr std::string_view jar_unreachable_text = "Server download failed. Check your connection and try again.";
inline constexpr std::string_view jar_too_large_text = "Server download exceeded its expected size.";
inline constexpr std::string_view jar_integrity_text =
    "Server download failed its integrity check. Nothing was installed.";

// "Downloading server: N%" lines, at most one per ten points.
class DownloadPercent {
public:
    explicit DownloadPercent(std::uint64_t size) : size_(size) {}
    // The percentage to report after `received` bytes, when it is due.
    std::optional<unsigned> next(std::uint64_t received);

private:
    std::uint64_t size_;
    unsigned last_ = 0;
};

// Downloads `jar` (already checked by metadata rules) to `target`. `progress_line` gets each
// progress line; it runs on the transferring thread.
Result<void> download_official_jar(const core::http::HttpClient& client, const OfficialDownload& jar,
                                   const std::filesystem::path& target,
                                   const std::function<void(std::string)>& progress_line);

}  // namespace ruvo::server
