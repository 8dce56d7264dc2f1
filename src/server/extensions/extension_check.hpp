#pragma once
// The check of the managed server extensions before a start. Extensions are not built yet: a
// server with none passes, and one that lists any is refused, since this version cannot tell
// whether they suit the installed software.

#include <filesystem>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/result.hpp"

namespace ruvo::server {

inline constexpr std::string_view extensions_file_name = "ruvo-extensions.json";
inline constexpr std::string_view extensions_unavailable_text =
    "Checking server extensions is not available in this version of RUVO.";

// No ruvo-extensions.json, or an empty list in it: success.
Result<void> check_extensions_for_version(const std::filesystem::path& server_dir);

// The start's asynchronous step over the same check.
boost::asio::awaitable<Result<void>> resolve_extensions_for_version(std::filesystem::path server_dir);

}  // namespace ruvo::server
