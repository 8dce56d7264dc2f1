#pragma once
// Pack files fetched from the content services' file hosts into a pack folder: https only, every
// redirect hop judged like the first address, the size capped, the body checked to start like a
// zip, and the file placed under a free name. Shared by the resource and shader packs.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/http/url.hpp"
#include "core/result.hpp"

namespace ruvo::resource_packs {

inline constexpr std::uint64_t max_pack_download_bytes = 512ULL * 1024 * 1024;
// The first request and up to three redirects.
inline constexpr int max_pack_download_requests = 4;

struct PackDownloadLimits {
    std::chrono::milliseconds connect_timeout{20'000};
    // The longest wait for the next piece of the response: a stalled host frees the command.
    std::chrono::milliseconds idle_timeout{45'000};
    std::uint64_t max_bytes = max_pack_download_bytes;
};

// https, and a host named in the endpoints record's pack download lists (exact, or under one of
// its domains). Port, user information, path, query and fragment play no part.
bool is_allowed_download_url(const core::http::Url& url);

// Downloads `url` into `folder` as the last component of `file_name` (which must be a valid
// ".zip" pack name) and answers the saved name. Blocks; run it off the task workers.
Result<std::string> download_pack_file(const std::filesystem::path& folder, std::string_view url,
                                       std::string_view file_name, const PackDownloadLimits& limits = {});

}  // namespace ruvo::resource_packs
