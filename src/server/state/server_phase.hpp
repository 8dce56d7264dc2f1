#pragma once
// The phase texts of the local server, as the front end receives them.

#include <string_view>

namespace ruvo::server::phase {

inline constexpr std::string_view not_installed = "not-installed";  // no configuration loaded yet
inline constexpr std::string_view installing = "installing";        // an install or a version change
inline constexpr std::string_view starting = "starting";
inline constexpr std::string_view running = "running";  // the server said it is ready
inline constexpr std::string_view stopping = "stopping";
inline constexpr std::string_view stopped = "stopped";  // installed and idle
inline constexpr std::string_view error = "error";      // the last operation failed; the message says why

}  // namespace ruvo::server::phase
