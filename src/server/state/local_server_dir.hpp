#pragma once
// Where the one local server lives and on which port it listens. Every local-server, hosting
// and automation command finds the server through these; there is no other server folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/app_handle.hpp"
#include "core/result.hpp"

namespace ruvo::server {

inline constexpr std::string_view local_server_port_variable = "RUVO_LOCAL_HOSTING_PORT";
inline constexpr std::string_view invalid_port_text = "The local server port is invalid.";
inline constexpr std::string_view no_app_data_dir_text = "The application data folder could not be found.";

// <application data>/servers/local; not created here.
Result<std::filesystem::path> local_server_dir(const core::AppHandle& app);

// RUVO_LOCAL_HOSTING_PORT, else 25566.
Result<std::uint16_t> local_server_port();

// The port a variable's value names: an optional "+" and ASCII digits, 1 to 65535, nothing
// trimmed. No value (unset, or not UTF-8) is 25566.
Result<std::uint16_t> parse_local_server_port(std::optional<std::string_view> value);

}  // namespace ruvo::server
