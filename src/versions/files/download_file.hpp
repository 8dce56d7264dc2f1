#pragma once
// The one checked download of game files: the body streams into "{stem}.part-{pid}-{n}" beside
// the destination with its SHA-1 computed on the way, and takes the destination's place only
// when its length (and digest, when known) check out. Up to 3 attempts, 400 ms and 800 ms apart.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/http/client.hpp"
#include "core/result.hpp"
#include "launch/basics/preparation.hpp"

namespace ruvo::versions {

// One file to fetch.
struct DownloadItem {
    std::string url;
    std::filesystem::path path;
    // Expected SHA-1 as hex digits in either case; empty or none: no digest is known.
    std::optional<std::string> sha1;
    // The declared length in bytes; 0 when the metadata gives none. Any other value must match.
    std::uint64_t size = 0;
};

// The whole check: empty URL, folder, attempts. `dest` is touched only by the final replacement
// of a verified attempt; no temporary file is left behind. Polls `stop` before each attempt,
// before each chunk of the body, after verification and after a failed attempt, and then ends
// with "LAUNCH_CANCELLED".
boost::asio::awaitable<Result<void>> download_file_checked(core::http::HttpClient client, DownloadItem item,
                                                           launch::LaunchStop stop = {});

boost::asio::awaitable<Result<void>> download_file_checked(core::http::HttpClient client, std::string url,
                                                           std::filesystem::path dest,
                                                           std::optional<std::string> expected_sha1,
                                                           launch::LaunchStop stop = {});

}  // namespace ruvo::versions
