#pragma once
// The Java that runs the local server, found on the blocking pool.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "versions/java/java_search.hpp"

namespace ruvo::server {

inline constexpr std::string_view java_detection_failed_text = "Java detection could not finish. Please retry.";

// The executable for a server that needs Java `major`; never downloads one. The resolver's own
// texts pass unchanged; a resolver that could not finish gives java_detection_failed_text.
boost::asio::awaitable<Result<std::string>> detect_server_java(
    std::shared_ptr<core::AppHandle> app, std::uint32_t major,
    versions::JavaSearchOptions search = versions::this_system_java_search());

}  // namespace ruvo::server
