#pragma once
// A skin address turned into its head icon: the address checked, the download capped at 4 MiB
// and every redirect checked like the address, the picture's size read from its header before
// it is decoded, the face cut out and encoded as a PNG data URL.

#include <cstdint>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/http/client.hpp"
#include "core/result.hpp"

namespace ruvo::skins {

inline constexpr std::uint64_t max_skin_bytes = 4 * 1024 * 1024;
inline constexpr std::uint32_t max_skin_side = 1024;
inline constexpr int max_skin_redirects = 10;
inline constexpr std::string_view skin_file_too_large_text = "This skin file is too large.";
inline constexpr std::string_view skin_image_too_large_text = "This skin image is too large.";

// The head-icon data URL of the skin at `address`, fetched with `client` on the blocking pool.
boost::asio::awaitable<Result<std::string>> fetch_skin_image(std::string address, core::http::HttpClient client);

// The same, blocking.
Result<std::string> fetch_skin_image_now(std::string_view address, const core::http::HttpClient& client);

// The head-icon data URL of a downloaded skin file, its format recognised from the bytes.
Result<std::string> skin_icon_from_bytes(std::string_view bytes);

}  // namespace ruvo::skins
