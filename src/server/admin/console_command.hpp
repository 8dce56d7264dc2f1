#pragma once
// The owner's console line for the running server. A complete gamerule line that sets a known
// rule to a valid value is also written to the active world's ruvo-rules.json, so that a rule
// changed by hand comes back at the next start.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "server/state/local_server_state.hpp"

namespace ruvo::server {

// The line trimmed, one leading "/" dropped, split at runs of Unicode white space.
std::vector<std::string_view> console_words(std::string_view line);

struct RememberedRule {
    std::filesystem::path world_dir;
    std::string key;
    std::string value;
};

// The rule a three-word gamerule line sets, when it is one the server knows and the value is
// valid for it; nothing for any other line. Reads ruvo-server.json only for a gamerule line.
Result<std::optional<RememberedRule>> rule_to_remember(const std::filesystem::path& server_dir, std::string_view line);

// ruvo-rules.json of the world with `rule` set.
Result<void> store_world_rule(const RememberedRule& rule);

boost::asio::awaitable<Result<void>> local_server_command(std::shared_ptr<core::AppHandle> app,
                                                          LocalServerState& state, std::string command);

}  // namespace ruvo::server
