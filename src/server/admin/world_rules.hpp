#pragma once
// The game rules stored per world (ruvo-rules.json in the world's folder) and the command that
// applies edited rules: at once on a running server, in any case again after every start.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "server/state/local_server_state.hpp"

namespace ruvo::server {

inline constexpr std::string_view rules_file_name = "ruvo-rules.json";
inline constexpr std::string_view unknown_rule_text = "Unknown game rule for this version.";

// The world's stored rules with `rules` set over them; the others stay.
Result<void> store_world_rules(const std::filesystem::path& world_dir, const std::map<std::string, std::string>& rules);

// Every rule known to the server's rule list for `version`, with a value the game accepts;
// the first refusal in key order.
Result<void> check_world_rules(const std::filesystem::path& server_dir, std::string_view version,
                               const std::map<std::string, std::string>& rules);

boost::asio::awaitable<Result<void>> local_server_set_rules(std::shared_ptr<core::AppHandle> app,
                                                            LocalServerState& state,
                                                            std::map<std::string, std::string> rules);

}  // namespace ruvo::server
