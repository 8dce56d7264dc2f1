#pragma once
// Adding and removing players on the whitelist, the operators and the bans: by a console line
// while the server runs (the server then rewrites its own file), else in the file itself, with
// the player's real profile looked up first.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "server/files/player.hpp"
#include "server/process/owner_profile.hpp"
#include "server/state/local_server_state.hpp"

namespace ruvo::server {

inline constexpr std::string_view player_list_limit_text = "Player list limit reached.";
inline constexpr std::size_t player_list_limit = 255;

struct PlayerChange {
    std::string list;  // "whitelist", "administrators" or "banned"
    std::string name;
    bool add = false;
    std::uint8_t level = 0;
};

// "%Y-%m-%d %H:%M:%S %z" in local time, as the server writes its own bans.
std::string ban_time_text(std::time_t when);

// `op-permission-level` read as the server does: 0 to 255 with one optional "+", else 4.
std::uint8_t default_operator_level(const std::map<std::string, std::string>& properties);

// Blocking: the file edit of a stopped server. `owner` is the owner's profile when the added
// name is the owner's; then no lookup is made.
Result<void> edit_player_list_file(LocalServerState state, const std::filesystem::path& server_dir,
                                   const PlayerChange& change, const std::optional<OwnerProfile>& owner);

// The player list: every entry of the same uuid, or of the same name in any ASCII case, gives
// way to `entry` at the end.
Result<void> replace_player(std::vector<Player>& players, Player entry);

boost::asio::awaitable<Result<void>> local_server_player(std::shared_ptr<core::AppHandle> app, LocalServerState& state,
                                                         std::string list, std::string name, bool add,
                                                         std::uint8_t level);

}  // namespace ruvo::server
