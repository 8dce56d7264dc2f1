/*
 * Reads and writes player lists as a whole; an owner is added by reading the list, searching it,
 * appending and writing everything back. Name and id are both checked before a file is touched, so
 * bad input changes neither list.
 */
#include "server/files/player_lists.hpp"

#include <algorithm>
#include <string>

#include "server/files/server_json.hpp"

namespace ruvo::server {

namespace {

// Entries are compared as they stand: one the server wrote in another form is not ours to mend.
Result<void> add_unless_listed(const std::filesystem::path& path, Player owner) {
    auto players = read_player_list(path);
    // An unreadable list must stop here: taken as empty, it would be replaced by one holding the
    // owner alone.
    if (!players) return fail(std::move(players.error()));
    const bool listed = std::ranges::any_of(*players, [&](const Player& p) { return p.uuid == owner.uuid; });
    if (listed) return {};
    players->push_back(std::move(owner));
    return write_player_list(path, *players);
}

}  // namespace

Result<std::vector<Player>> read_player_list(const std::filesystem::path& path) {
    return read_server_data<std::vector<Player>>(path);
}

Result<void> write_player_list(const std::filesystem::path& path, const std::vector<Player>& players) {
    return write_server_json(path, players);
}

Result<void> write_owner_player_lists(const std::filesystem::path& server_dir, std::string_view uuid,
                                      std::string_view name, bool make_operator) {
    if (!is_valid_player_name(name)) return fail(std::string(invalid_owner_name_text));
    auto id = normalize_player_uuid(uuid);
    if (!id) return fail(std::move(id.error()));
    const Player entry{.uuid = *id, .name = std::string(name)};
    // The entry is passed by value, so it is still complete for the operator copy below.
    if (auto added = add_unless_listed(server_dir / "whitelist.json", entry); !added) return added;
    // Nothing is taken out: an owner already in ops.json stays an operator.
    if (!make_operator) return {};
    Player op = entry;
    op.level = 4;
    op.bypasses_player_limit = false;
    return add_unless_listed(server_dir / "ops.json", std::move(op));
}

}  // namespace ruvo::server
