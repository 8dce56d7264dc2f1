#pragma once
// The Java command line of the local server and the process settings it runs with.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.hpp"

namespace ruvo::server {

// The relay secret of public sharing. The server runs third-party plugins, so it never sees it.
inline constexpr std::string_view hosting_token_variable = "RUVO_LOCAL_HOSTING_TOKEN";

// java -Xms512M -Xmx<memory>M, then the runtime's own arguments or -jar server.jar, then nogui.
std::vector<std::string> server_command_line(std::string java, std::uint16_t memory_mb,
                                             const std::optional<std::vector<std::string>>& runtime_args);

// The command line run in the server folder with its three streams piped.
platform::Command server_process_command(std::vector<std::string> command_line, const std::filesystem::path& server_dir);

}  // namespace ruvo::server
