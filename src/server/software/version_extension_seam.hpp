#pragma once
// Installing a managed extension again for a staged server of another Minecraft version. Server
// extensions are not built yet, so this answers that they are not available; the version change
// takes it as an injected step, so its tests give their own.

#include <filesystem>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/result.hpp"
#include "server/state/local_server_state.hpp"

namespace ruvo::server::software {

inline constexpr std::string_view extensions_not_available_text =
    "Server extensions are not available in this version of RUVO.";

boost::asio::awaitable<Result<void>> install_extension_with_dependencies_for_version(std::filesystem::path server_dir,
                                                                                     std::string kind,
                                                                                     std::string project_id,
                                                                                     LocalServerState state);

}  // namespace ruvo::server::software
