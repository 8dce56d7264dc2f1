/*
 * Adds a player to the whitelist, the operators or the bans, or takes one off. local_server_player
 * checks the request and then splits on the server's state: a running server gets a console line,
 * a stopped one has its JSON list read, changed and written back in a blocking job. The
 * player_lists table ties each list name to its file and its two console words, so both ways start
 * from the same row. An addition to a file needs a profile with a uuid, while a removal goes by
 * name alone.
 */
#include "server/admin/player_command.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "core/runtime_asio.hpp"
#include "core/text/utf8.hpp"
#include "server/admin/profile_lookup.hpp"
#include "server/files/player_lists.hpp"
#include "server/files/server_properties_read.hpp"
#include "server/process/console_command.hpp"
#include "server/state/local_server_dir.hpp"
#include "server/state/operation_guard.hpp"
#include "server/state/server_control.hpp"

namespace ruvo::server {

namespace {

struct PlayerListKind {
    std::string_view list;
    std::string_view file;
    std::string_view add_word;
    std::string_view remove_word;
};

constexpr std::array<PlayerListKind, 3> player_lists{{
    {"whitelist", "whitelist.json", "whitelist add", "whitelist remove"},
    {"administrators", "ops.json", "op", "deop"},
    {"banned", "banned-players.json", "ban", "pardon"},
}};

// Null for an unknown list. The later callers dereference the result unchecked, so check_change
// has to run before them.
const PlayerListKind* find_list(std::string_view list) {
    const auto found = std::find_if(player_lists.begin(), player_lists.end(), [&](const auto& k) { return k.list == list; });
    return found == player_lists.end() ? nullptr : &*found;
}

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && core::to_lower_ascii(a) == core::to_lower_ascii(b);
}

// Without an owner the name is looked up. With one, the uuid and the spelling come from the local
// profile, which must match the requested name, so that a mismatched profile cannot put another
// player on the list.
Result<Player> profile_for(const PlayerChange& change, const std::optional<OwnerProfile>& owner) {
    if (!owner) return lookup_player_profile_blocking(change.name);
    if (!is_valid_player_name(owner->username) || !same_name(owner->username, change.name)) {
        return fail("Invalid local player profile.");
    }
    auto id = read_player_profile(owner->id);
    if (!id) return fail(std::move(id.error()));
    return Player{.uuid = std::move(*id), .name = owner->username};
}

// Fills in what a ban or an operator entry holds beyond uuid and name; a whitelist entry gets
// nothing more. The entry is new each time, so banning someone again replaces the earlier reason
// and date.
void complete_entry(Player& entry, const PlayerChange& change) {
    if (change.list == "banned") {
        entry.reason = "Banned by the server owner";
        entry.created = ban_time_text(std::time(nullptr));
        entry.source = "RUVO";
        entry.expires = "forever";
    } else if (change.list == "administrators") {
        entry.level = change.level;
        entry.bypasses_player_limit = false;
    }
}

Result<void> check_change(const PlayerChange& change) {
    if (!find_list(change.list)) return fail("Unknown player list.");
    // The level counts for administrators only, where 0 and 5 are refused even on a removal; the
    // other lists ignore it.
    const bool level_ok = change.list != "administrators" || (change.level >= 1 && change.level <= 4);
    if (!is_valid_player_name(change.name) || !level_ok) return fail("Invalid player or permission level.");
    return {};
}

// Not coroutines: g++ 12 destroys a lambda temporary inside a co_await expression twice.
boost::asio::awaitable<Result<std::map<std::string, std::string>>> read_properties_async(std::filesystem::path dir) {
    return core::await_blocking([dir = std::move(dir)] { return read_server_properties(dir); });
}

boost::asio::awaitable<Result<void>> edit_player_list_async(LocalServerState state, std::filesystem::path dir,
                                                            PlayerChange change, std::optional<OwnerProfile> owner) {
    return core::await_blocking([state = std::move(state), dir = std::move(dir), change = std::move(change),
                                 owner = std::move(owner)] { return edit_player_list_file(state, dir, change, owner); });
}

boost::asio::awaitable<Result<void>> send_player_line(LocalServerState state, std::filesystem::path server_dir,
                                                      PlayerChange change) {
    if (change.list == "administrators" && change.add) {
        auto properties = co_await read_properties_async(server_dir);
        if (!properties) co_return fail(std::move(properties.error()));
        // The op line carries no level, so an addition is let through only when the wanted level
        // equals the server's default: with op-permission-level=3, level 3 is sent and level 4
        // refused.
        if (change.level != default_operator_level(*properties)) {
            co_return fail("Use the stopped-server editor to choose a specific permission level.");
        }
    }
    const auto* kind = find_list(change.list);
    // For example, removing Alex from the bans gives "pardon Alex".
    std::string line = std::string(change.add ? kind->add_word : kind->remove_word) + " " + change.name;
    co_return co_await send_server_console_command(state, std::move(line));
}

}  // namespace

std::string ban_time_text(std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    std::array<char, 64> text{};
    const auto length = std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%S %z", &local);
    return std::string(text.data(), length);
}

std::uint8_t default_operator_level(const std::map<std::string, std::string>& properties) {
    const auto found = properties.find("op-permission-level");
    if (found == properties.end()) return 4;
    std::string_view digits = found->second;
    // from_chars takes no plus sign, so one is dropped here. "+3" gives 3, while "+", "++3", "-1"
    // and "300" all end up as 4.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return 4;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || value > 255) return 4;
    return static_cast<std::uint8_t>(value);
}

Result<void> replace_player(std::vector<Player>& players, Player entry) {
    // Erasing comes before the count, so replacing an entry first frees its place. When the limit
    // then fails, the list in memory has already lost the old entries and must be dropped, as
    // edit_player_list_file does by returning before its write.
    std::erase_if(players, [&](const Player& p) { return p.uuid == entry.uuid || same_name(p.name, entry.name); });
    if (players.size() > player_list_limit) return fail(std::string(player_list_limit_text));
    players.push_back(std::move(entry));
    return {};
}

Result<void> edit_player_list_file(LocalServerState state, const std::filesystem::path& server_dir,
                                   const PlayerChange& change, const std::optional<OwnerProfile>& owner) {
    // Named and kept to the end of the function, so that it spans the read, the profile lookup and
    // the write.
    auto guard = ensure_server_stopped(state);
    if (!guard) return fail(std::move(guard.error()));
    const auto path = server_dir / find_list(change.list)->file;
    auto players = read_player_list(path);
    if (!players) return fail(std::move(players.error()));
    if (change.add) {
        auto entry = profile_for(change, owner);
        if (!entry) return fail(std::move(entry.error()));
        complete_entry(*entry, change);
        if (auto replaced = replace_player(*players, std::move(*entry)); !replaced) return replaced;
    } else {
        // A name that is not on the list is no error: the file is written again with the same
        // entries.
        std::erase_if(*players, [&](const Player& p) { return same_name(p.name, change.name); });
    }
    return write_player_list(path, *players);
}

boost::asio::awaitable<Result<void>> local_server_player(std::shared_ptr<core::AppHandle> app, LocalServerState& state,
                                                         std::string list, std::string name, bool add,
                                                         std::uint8_t level) {
    if (auto open = ensure_not_closing(state); !open) co_return open;
    auto owner = active_owner_profile(*app);
    if (!owner) co_return fail(std::move(owner.error()));
    std::optional<OwnerProfile> owner_match;
    // Must come before the name is moved into the change. Only an addition needs a profile, so a
    // removal leaves the match empty.
    if (add && *owner && same_name((*owner)->username, name)) owner_match = **owner;
    auto dir = local_server_dir(*app);
    if (!dir) co_return fail(std::move(dir.error()));
    PlayerChange change{std::move(list), std::move(name), add, level};
    if (auto checked = check_change(change); !checked) co_return checked;
    // The server's state may change before the blocking job runs, so edit_player_list_file asks
    // for a stopped server again.
    if (is_server_running(state)) co_return co_await send_player_line(state, *dir, std::move(change));
    co_return co_await edit_player_list_async(state, *dir, std::move(change), std::move(owner_match));
}

}  // namespace ruvo::server
