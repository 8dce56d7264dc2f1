/*
 * Decides whether a switch of server software may go ahead and makes it take effect in the
 * server's files. A commit first records the present contents of the files it may rewrite, then
 * updates the world, writes the configuration and removes the record. Removing the journal is the
 * last step: until then a failure leads to recovery from it. The crash points between the steps
 * name the places where a run can be cut off.
 */
#include <array>

#include "core/crash_hook.hpp"
#include "core/paths.hpp"
#include "server/extensions/extension_records.hpp"
#include "server/files/atomic_write.hpp"
#include "server/files/bounded_read.hpp"
#include "server/files/server_paths.hpp"
#include "server/software/software_install.hpp"
#include "server/software/software_journal.hpp"
#include "server/software/software_worlds.hpp"
#include "server/worlds/file_presence.hpp"
#include "server/worlds/world_record.hpp"

namespace ruvo::server::software {

namespace {

namespace fs = std::filesystem;

// What the commit may rewrite, as the journal keeps it; a world whose name cannot be read is
// left out, and the world step then fails before writing.
std::vector<std::string> rewritten_files(const fs::path& server_dir) {
    std::vector<std::string> files{"server.properties"};
    if (auto world = active_world_name(server_dir); world) files.push_back(*world + "/" + std::string(world_record_file));
    files.emplace_back(server_config_file_name);
    return files;
}

Result<void> choose_world_and_write_config(const fs::path& server_dir, const ServerConfig& config,
                                           const std::optional<std::string>& world_id) {
    // The world comes before the configuration, so the new engine is not named there while the
    // world step can still fail.
    if (auto world = update_world_for_software(server_dir, world_id, config.engine); !world) return world;
    core::crash_point(software_steps::journal, software_steps::world_chosen);
    if (auto written = write_server_config(server_dir, config); !written) return written;
    core::crash_point(software_steps::journal, software_steps::config_written);
    // A failed removal counts as a failed commit, and the caller then tries to put the old files
    // back although the new ones were written.
    return remove_software_journal(server_dir);
}

}  // namespace

// Names match exactly, in lower case: "paper" is known, "Paper" is not.
bool is_server_software(std::string_view engine) {
    constexpr std::array<std::string_view, 6> known{"vanilla", "paper", "spigot", "fabric", "forge", "neoforge"};
    return std::find(known.begin(), known.end(), engine) != known.end();
}

Result<void> check_extensions_for_engine(const std::filesystem::path& server_dir, std::string_view engine) {
    auto records = load_extension_records(server_dir);
    if (!records) return fail(std::move(records.error()));
    for (const auto& record : *records) {
        // One record made for another engine is enough to refuse: a "paper" plugin blocks a switch
        // to "spigot". With no records the check passes.
        if (record.kind != "datapack" && record.engine != engine) return fail(std::string(foreign_extensions_text));
    }
    return {};
}

Result<void> commit_server_software(const std::filesystem::path& server_dir, const ServerConfig& config,
                                    const std::optional<std::string>& world_id) {
    // A missing or oversized server.properties ends the commit before anything is written.
    auto properties = read_server_file_bounded(server_dir / "server.properties", commit_properties_limit);
    if (!properties) return fail(std::move(properties.error()));
    // The journal must be complete before the first rewrite. If writing it fails, the commit
    // returns without recovery, since none of these files has been changed yet.
    if (auto kept = write_software_journal(server_dir, rewritten_files(server_dir), server_config_limit); !kept)
        return kept;
    core::crash_point(software_steps::journal, software_steps::journal_written);
    auto committed = choose_world_and_write_config(server_dir, config, world_id);
    // A recovery that fails now leaves the journal for the next status or start.
    if (!committed) (void)recover_software_commit(server_dir);
    else core::crash_point(software_steps::journal, software_steps::journal_removed);
    // The caller gets the commit's own error, whether or not the recovery worked.
    return committed;
}

}  // namespace ruvo::server::software
