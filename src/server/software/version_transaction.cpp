/*
 * Swaps a staged server into the live folder by renames. The commit creates the backup folder,
 * plans and checks the whole list of moves, writes it to the journal and only then renames, one
 * move at a time in plan order. Moves into the backup come first, so their names are free when the
 * staged items arrive. Once the journal is written, a failed rename or a failed removal of the
 * journal is handed to recover_version_transaction. Removing the journal is the last step and
 * marks the change as done.
 */
#include "server/software/version_transaction.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include "core/crash_hook.hpp"
#include "core/random.hpp"
#include "core/text/utf8.hpp"
#include "platform/rename.hpp"
#include "server/config/server_config.hpp"
#include "server/files/server_paths.hpp"
#include "server/worlds/durable_files.hpp"
#include "server/worlds/file_presence.hpp"

namespace ruvo::server::software {

namespace fs = std::filesystem;

namespace {

// Live items that leave for the backup; one that does not exist is skipped. World folders are not
// listed, so the old world stays where it is.
constexpr std::string_view backed_up_items[] = {"server.jar",       "server.properties",        "ruvo-server.json",
                                                "ruvo-extensions.json", "ruvo-world-versions.json", "mods",
                                                "plugins"};
// A staged server must have these four; plan_moves refuses the change when one is missing.
constexpr std::string_view fixed_staged_items[] = {"server.jar", "server.properties", "ruvo-server.json",
                                                   "ruvo-extensions.json"};

// Tells whether a live item that exists now will be gone by the time the staged one takes its
// name.
bool moves_away(const std::vector<Move>& plan, std::string_view name) {
    for (const auto& move : plan) {
        if (move.from == name) return true;
    }
    return false;
}

// The fixed items and the world are listed without a look at the disk, since plan_moves checks
// that they exist. The world versions file, mods, plugins and runtime folders are optional and
// listed only when found.
Result<std::vector<std::string>> staged_items(const fs::path& staged_server, std::string_view staged_world) {
    std::vector<std::string> items(std::begin(fixed_staged_items), std::end(fixed_staged_items));
    items.emplace_back(staged_world);
    if (has_metadata(staged_server / "ruvo-world-versions.json")) items.emplace_back("ruvo-world-versions.json");
    std::error_code error;
    fs::directory_iterator entries(staged_server, error);
    if (error) return os_error(error.value());
    for (const auto end = fs::directory_iterator(); entries != end; entries.increment(error)) {
        const std::string name = core::decode_utf8_lossy(entries->path().filename().string());
        if (name == "mods" || name == "plugins" || name.starts_with("runtime-")) items.push_back(name);
    }
    if (error) return os_error(error.value());
    return items;
}

// The moves into the backup folder, then the staged items' moves into the server folder.
Result<std::vector<Move>> plan_moves(const fs::path& server_dir, const fs::path& staged_server,
                                     std::string_view staged_world, const std::string& backup_name) {
    std::vector<Move> plan;
    for (const auto item : backed_up_items) {
        auto live = resolve_server_path(server_dir, item);
        if (!live) return fail(std::move(live.error()));
        // For "mods" this plans a move from "mods" to "version-backup-<version>-<16 hex>/mods",
        // both relative to the server folder.
        if (has_metadata(*live)) plan.push_back({std::string(item), fmt::format("{}/{}", backup_name, item)});
    }
    auto items = staged_items(staged_server, staged_world);
    if (!items) return fail(std::move(items.error()));
    std::error_code error;
    const fs::path base = fs::absolute(server_dir, error);
    if (error) return os_error(error.value());
    for (const auto& item : *items) {
        auto staged = resolve_server_path(staged_server, item);
        if (!staged) return fail(std::move(staged.error()));
        auto live = resolve_server_path(server_dir, item);
        if (!live) return fail(std::move(live.error()));
        if (!has_metadata(*staged)) return fail(fmt::format("Prepared version is missing {}.", item));
        // A live server.jar passes because an earlier move takes it away. A live folder with the
        // staged world's name, or a runtime folder of the same name, has no such move and stops
        // the change.
        if (has_metadata(*live) && !moves_away(plan, item))
            return fail("A prepared version file would overwrite an existing world or runtime.");
        // The journal holds paths relative to the server folder, so a staged item becomes
        // something like ".ruvo-stage-<64 hex>/.../server.jar". A path outside the folder would
        // begin with "..", and one with no common root comes out empty; both are refused.
        const fs::path relative = fs::absolute(*staged, error).lexically_relative(base);
        if (error) return os_error(error.value());
        if (relative.empty() || *relative.begin() == "..")
            return fail("Version staging escaped the server directory.");
        std::string text = relative.generic_string();
        std::replace(text.begin(), text.end(), '\\', '/');
        plan.push_back({std::move(text), item});
    }
    return plan;
}

// Both paths are checked again right before use, and the rename refuses an existing target, so
// something that appeared after planning is not overwritten. If recovery fails too, its error is
// returned in place of the rename's.
Result<void> rename_planned(const fs::path& server_dir, const Move& move) {
    auto from = check_version_staging_path(server_dir, move.from);
    if (!from) return fail(std::move(from.error()));
    auto to = check_version_staging_path(server_dir, move.to);
    if (!to) return fail(std::move(to.error()));
    if (auto renamed = platform::rename_no_replace(*from, *to); !renamed) {
        if (auto recovered = recover_version_transaction(server_dir); !recovered) return recovered;
        return fail("Could not activate the version; the previous server was restored: " + renamed.error());
    }
    // A rename changes two folders, the one the item left and the one it entered, so both are
    // synced.
    sync_folder(from->parent_path());
    sync_folder(to->parent_path());
    return {};
}

}  // namespace

Result<std::string> commit_version_transaction(const fs::path& server_dir, const fs::path& staged_server,
                                               std::string_view staged_world) {
    auto config = load_server_config(server_dir);
    if (!config) return fail(std::move(config.error()));
    const std::string backup_name =
        fmt::format("{}{}-{}", version_backup_prefix, config->version, core::random_hex_token().substr(0, 16));
    auto backup = resolve_server_path(server_dir, backup_name);
    if (!backup) return fail(std::move(backup.error()));
    std::error_code error;
    // create_directory returns false without an error when the folder already exists. That case is
    // reported as EEXIST, so a backup is never mixed into an older one.
    if (!fs::create_directory(*backup, error)) return fail(os_error_text(error ? error.value() : EEXIST));
    auto plan = plan_moves(server_dir, staged_server, staged_world, backup_name);
    if (!plan) return fail(std::move(plan.error()));

    const fs::path journal = server_dir / version_journal_file_name;
    // The journal has to be written before the first rename, because recovery works from it. Up to
    // this point no live item has moved, so the earlier failures can simply return.
    if (auto written = write_version_journal(journal, *plan); !written) return fail(std::move(written.error()));
    sync_folder(server_dir);
    core::crash_point(version_steps::commit, "0");
    for (std::size_t index = 0; index < plan->size(); ++index) {
        if (auto moved = rename_planned(server_dir, (*plan)[index]); !moved) return fail(std::move(moved.error()));
        // Crash points count finished moves: 0 is after the journal, 1 after the first move. With
        // 9 moves the last one here is 9, and 10 follows the removal of the journal.
        core::crash_point(version_steps::commit, std::to_string(index + 1));
    }
    // remove returns false without an error when the file is not there, which is reported as
    // ENOENT.
    if (!fs::remove(journal, error) || error) {
        const std::string text = os_error_text(error ? error.value() : ENOENT);
        if (auto recovered = recover_version_transaction(server_dir); !recovered) return fail(std::move(recovered.error()));
        return fail("Could not complete the version change: " + text);
    }
    sync_folder(server_dir);
    core::crash_point(version_steps::commit, std::to_string(plan->size() + 1));
    return backup_name;
}

}  // namespace ruvo::server::software
