/*
 * Holds the file work of a version or world change. check_version_change repairs leftovers,
 * refuses what cannot be moved and returns the plan that the other steps read.
 * stage_world_and_properties then fills the staged server with properties, world and carried
 * files; after the extensions are installed, finish_staged_server adds data folders and writes the
 * extension and world version lists. Two world names run through the code: plan.target_world is
 * the name in the live folder, while the staged name is what stage_world_and_properties returns.
 * The live folder is read for the staging steps, and their output goes to the staged one.
 */
#include "server/software/version_change_files.hpp"

#include <fmt/format.h>

#include <system_error>

#include "core/digest.hpp"
#include "core/names.hpp"
#include "core/text/utf8.hpp"
#include "server/files/bounded_read.hpp"
#include "server/files/server_json.hpp"
#include "server/files/server_paths.hpp"
#include "server/files/server_properties.hpp"
#include "server/files/server_properties_read.hpp"
#include "server/software/software_journal.hpp"
#include "server/software/version_data_folders.hpp"
#include "server/worlds/dead_operation_folders.hpp"
#include "server/worlds/file_presence.hpp"
#include "server/worlds/layout_migration.hpp"
#include "server/worlds/startup_rules.hpp"
#include "server/worlds/version_journal.hpp"
#include "server/worlds/version_world.hpp"
#include "server/worlds/world_create.hpp"
#include "server/worlds/world_list.hpp"
#include "server/worlds/world_record.hpp"

namespace ruvo::server::software {

namespace fs = std::filesystem;

namespace {

// 128 MiB, the most that is read of one managed file to compute its hash.
constexpr std::uint64_t managed_file_limit = 134217728;

std::vector<Extension> relevant_records(const std::vector<Extension>& records, const std::string& target_world) {
    std::vector<Extension> relevant;
    for (const auto& record : records) {
        // Plugins and mods belong to the server and stay in whatever the target is; a datapack
        // counts only for its own world. With target "Home", a plugin and a datapack of "Home" are
        // kept, a datapack of "Old" is not.
        if (record.kind != "datapack" || (record.world && *record.world == target_world)) relevant.push_back(record);
    }
    return relevant;
}

bool owned_by_a_record(const std::vector<Extension>& records, std::string_view path) {
    for (const auto& record : records) {
        if (record.path == path) return true;
    }
    return false;
}

// Looks for regular files in mods and plugins that no record owns. They could be neither replaced
// nor knowingly left behind, so one such file stops the change. A folder that does not exist is
// passed over.
Result<void> refuse_unmanaged_files(const fs::path& server_dir, const std::vector<Extension>& records) {
    for (const std::string_view folder : {"mods", "plugins"}) {
        auto dir = resolve_server_path(server_dir, folder);
        if (!dir) return fail(std::move(dir.error()));
        if (!has_metadata(*dir)) continue;
        std::error_code error;
        fs::directory_iterator listing(*dir, error);
        if (error) return os_error(error.value());
        for (const fs::directory_iterator end; listing != end; listing.increment(error)) {
            if (error) return os_error(error.value());
            // Folders are the plugins' own data, which goes along (version_data_folders.hpp), under
            // whatever names they choose (".paper-remapped"): only the files are judged here.
            const auto type = listing->symlink_status(error).type();
            // symlink_status does not follow links, so a link to a folder is not taken for a
            // folder and still goes through the path resolution below.
            if (error) return os_error(error.value());
            if (type == fs::file_type::directory) continue;
            const std::string relative =
                fmt::format("{}/{}", folder, core::decode_utf8_lossy(listing->path().filename().string()));
            auto entry = resolve_server_path(server_dir, relative);
            if (!entry) return fail(std::move(entry.error()));
            if (type == fs::file_type::regular && !owned_by_a_record(records, relative))
                return fail(std::string(unmanaged_files_text));
        }
        // A failed increment can also end the loop, so the error is read once more; otherwise a
        // listing that broke off halfway would count as complete.
        if (error) return os_error(error.value());
    }
    return {};
}

Result<void> refuse_changed_files(const fs::path& server_dir, const std::vector<Extension>& relevant) {
    for (const auto& record : relevant) {
        auto path = resolve_server_path(server_dir, record.path);
        if (!path) return fail(std::move(path.error()));
        auto bytes = read_server_file_bounded(*path, managed_file_limit);
        if (!bytes) return fail(std::move(bytes.error()));
        auto digest = core::digest_hex(*bytes, "sha256");
        if (!digest) return fail(std::move(digest.error()));
        // The recorded hash is a SHA-256 in hex. A mismatch means the file was edited since it was
        // recorded, and replacing it with another release would lose that edit. Disabled records
        // are compared too.
        if (*digest != record.hash) return fail(fmt::format("{} was changed. Export it before changing versions.", record.title));
    }
    return {};
}

Result<void> write_staged_properties(const fs::path& server_dir, const fs::path& staged_dir) {
    // The player's live settings are the base, and just level-name is set: a live "Survival"
    // becomes "world" in the staged file. The live properties are not written.
    auto properties = read_server_properties(server_dir);
    if (!properties) return fail(std::move(properties.error()));
    (*properties)["level-name"] = "world";
    return write_server_properties(staged_dir, *properties);
}

Result<std::string> stage_target_world(const fs::path& server_dir, const fs::path& staged_dir, const std::string& target) {
    // An empty target asks for a brand-new world. Either way the returned name is the one to use
    // inside the staged folder, and it need not equal the target.
    if (target.empty()) return create_world_files(staged_dir, "New world", "", "minecraft:normal", -64, 384);
    return prepare_world_for_version_change(server_dir, staged_dir, target);
}

// The rest of a datapack record's path below "{world}/datapacks/".
Result<std::string> datapack_file(const Extension& record, const std::string& world) {
    // The slash is part of the prefix, so a world whose name merely begins the same does not
    // match. For world "Home", "Home/datapacks/a.zip" gives "a.zip".
    const std::string prefix = world + "/datapacks/";
    if (!record.path.starts_with(prefix)) return fail(std::string(invalid_datapack_path_text));
    return record.path.substr(prefix.size());
}

// The staged world comes from the live one and can bring its old datapacks along. Those with a
// record are removed here, and the enabled ones are installed again later for the new version.
Result<void> clear_managed_datapacks(const fs::path& staged_dir, const VersionChangePlan& plan, const std::string& world) {
    for (const auto& record : plan.relevant) {
        if (record.kind != "datapack") continue;
        // Read from the live path and checked before carried records are skipped, so a malformed
        // path stops the change for those as well.
        auto rest = datapack_file(record, plan.target_world);
        if (!rest) return fail(std::move(rest.error()));
        if (plan.carried(record)) continue;
        auto staged = resolve_server_path(staged_dir, fmt::format("{}/datapacks/{}", world, *rest));
        if (!staged) return fail(std::move(staged.error()));
        std::error_code error;
        // A pack that is absent is no error. The presence test is needed because fs::remove also
        // returns false for a missing file, which would be reported as a failure.
        if (has_entry(*staged) && (!fs::remove(*staged, error) || error)) return os_error(error.value());
    }
    return {};
}

bool carried_datapack(const VersionChangePlan& plan, std::string_view name) {
    for (const auto& record : plan.relevant) {
        // Record paths use the live world's name, so the staged file name is put behind
        // plan.target_world, not behind the staged world's name.
        if (record.kind == "datapack" && plan.carried(record) && record.path == plan.target_world + "/datapacks/" + std::string(name))
            return true;
    }
    return false;
}

// Whatever is left after the clearing must be a carried pack or "ruvo-world-height". Folders are
// judged like files here, unlike in mods and plugins. A world with no datapacks folder passes.
Result<void> refuse_unmanaged_datapacks(const fs::path& staged_dir, const VersionChangePlan& plan, const std::string& world) {
    auto datapacks = resolve_server_path(staged_dir, world + "/datapacks");
    if (!datapacks) return fail(std::move(datapacks.error()));
    if (!has_metadata(*datapacks)) return {};
    std::error_code error;
    fs::directory_iterator listing(*datapacks, error);
    if (error) return os_error(error.value());
    for (const fs::directory_iterator end; listing != end; listing.increment(error)) {
        if (error) return os_error(error.value());
        const std::string name = core::decode_utf8_lossy(listing->path().filename().string());
        if (name != "ruvo-world-height" && !carried_datapack(plan, name)) return fail(std::string(unmanaged_datapacks_text));
    }
    if (error) return os_error(error.value());
    return {};
}

// Plugin and mod files of custom content, copied to the same place in the staged server.
Result<void> carry_custom_files(const fs::path& server_dir, const fs::path& staged_dir, const VersionChangePlan& plan) {
    for (const auto& record : plan.relevant) {
        // Carried datapacks are skipped because they arrive with the staged world.
        if (record.kind == "datapack" || !plan.carried(record)) continue;
        auto from = resolve_server_path(server_dir, record.path);
        if (!from) return fail(std::move(from.error()));
        auto to = resolve_server_path(staged_dir, record.path);
        if (!to) return fail(std::move(to.error()));
        std::error_code error;
        // The staged server may have no such folder yet. An existing one makes this return false
        // without an error, so the error alone is tested.
        fs::create_directories(to->parent_path(), error);
        if (error) return os_error(error.value());
        // With copy_options::none an existing target is an error, so a carried file cannot
        // silently replace one that the installers put there.
        if (!fs::copy_file(*from, *to, fs::copy_options::none, error) || error) return os_error(error.value());
    }
    return {};
}

// Plugin and mod records keep their paths, since the files sit at the same place in the staged
// server. Datapack paths contain the world's name, so those records are gathered apart and
// translated from plan.target_world to the staged world.
Result<std::vector<Extension>> carried_records(const fs::path& staged_dir, const VersionChangePlan& plan,
                                               const std::string& world) {
    std::vector<Extension> carried;
    std::vector<Extension> datapacks;
    for (const auto& record : plan.relevant) {
        if (!plan.carried(record)) continue;
        (record.kind == "datapack" ? datapacks : carried).push_back(record);
    }
    auto staged_config = load_server_config(staged_dir);
    if (!staged_config) return fail(std::move(staged_config.error()));
    auto moved = check_owned_datapack_path(datapacks, plan.target_world, world, staged_config->engine, staged_dir);
    if (!moved) return fail(std::move(moved.error()));
    carried.insert(carried.end(), moved->begin(), moved->end());
    return carried;
}

// Joins three lists: the live datapack records, what the installers recorded in the staged server,
// and the carried records. Two, three and one entries give a list of six; duplicates are not
// merged. It must follow the installations and read their records first, because the file is then
// written whole.
Result<void> write_staged_extensions(const fs::path& staged_dir, const VersionChangePlan& plan, const std::string& world) {
    std::vector<Extension> list = keep_datapack_records(plan.records);
    auto staged = load_extension_records(staged_dir);
    if (!staged) return fail(std::move(staged.error()));
    list.insert(list.end(), staged->begin(), staged->end());
    auto carried = carried_records(staged_dir, plan, world);
    if (!carried) return fail(std::move(carried.error()));
    list.insert(list.end(), carried->begin(), carried->end());
    return write_server_json(staged_dir / extensions_file, list);
}

Result<void> write_staged_world_versions(const fs::path& server_dir, const fs::path& staged_dir,
                                         const VersionChangePlan& plan, const std::string& world) {
    auto versions = read_server_json_bounded(server_dir / world_versions_file);
    if (!versions) return fail(std::move(versions.error()));
    auto worlds = list_worlds(server_dir);
    if (!worlds) return fail(std::move(worlds.error()));
    for (const auto& summary : *worlds) {
        // Fills gaps without touching existing entries. On a 1.20 server, a world listed as 1.19
        // stays so, an unlisted world that reports 1.18 gets 1.18, and an unlisted one reporting
        // nothing gets 1.20. The staged world's entry is set afterwards, whatever stood there.
        if (!versions->contains(summary.id)) (*versions)[summary.id] = summary.minecraft_version.value_or(plan.config.version);
    }
    (*versions)[world] = plan.version;
    return write_server_json(staged_dir / world_versions_file, *versions);
}

}  // namespace

std::vector<Extension> keep_datapack_records(std::vector<Extension> records) {
    // Plugin and mod records are dropped because their live files belong to the old version;
    // datapack records stay with the worlds they name.
    std::erase_if(records, [](const Extension& record) { return record.kind != "datapack"; });
    return records;
}

Result<VersionChangePlan> check_version_change(const fs::path& server_dir, std::string_view version,
                                               const std::optional<std::string>& world_id,
                                               const VerifyBeforeStart& verify) {
    // Comes first, because a change that was cut short leaves files that must not be read as the
    // server's real state. Dead folders are removed after it, since an unfinished exchange still
    // needs its staged items.
    if (auto recovered = recover_server_changes(server_dir); !recovered) return fail(std::move(recovered.error()));
    remove_dead_operation_folders(server_dir);
    auto config = load_server_config(server_dir);
    if (!config) return fail(std::move(config.error()));
    // The requested version is tested together with the live name, memory and port, as these go
    // into the staged server.
    if (auto valid = validate_server_config(config->name, version, config->memory_mb, config->port); !valid)
        return fail(std::move(valid.error()));
    auto active = active_world_name(server_dir);
    if (!active) return fail(std::move(active.error()));
    VersionChangePlan plan{.config = std::move(*config),
                           .version = std::string(version),
                           .target_world = world_id.value_or(*active)};
    if (!plan.target_world.empty()) {
        // The name is later used to build paths, so it has to be a valid file name. An empty
        // target has no name to check.
        if (auto valid = core::validate_server_file_name(plan.target_world); !valid) return fail(std::move(valid.error()));
    }
    plan.version_changes = plan.version != plan.config.version;
    // On 1.21 with "Home" active, asking for 1.21 and no world ends here; 1.21 with an empty id
    // goes on and makes a new world. The plan returned here has no records loaded.
    if (!plan.version_changes && plan.target_world == *active) {
        plan.nothing_to_do = true;
        return plan;
    }
    if (auto fits = verify(plan.config, server_dir); !fits) return fail(std::move(fits.error()));
    auto records = load_extension_records(server_dir);
    if (!records) return fail(std::move(records.error()));
    plan.records = std::move(*records);
    plan.relevant = relevant_records(plan.records, plan.target_world);
    if (plan.version_changes) {
        for (const auto& record : plan.relevant) {
            // Custom content has no other release to fetch, so an enabled piece blocks a new
            // version. A switch of world at the same version does not reach this test.
            if (record.local && record.enabled) return fail(std::string(custom_content_text));
        }
    }
    if (auto unmanaged = refuse_unmanaged_files(server_dir, plan.records); !unmanaged) return fail(std::move(unmanaged.error()));
    if (auto changed = refuse_changed_files(server_dir, plan.relevant); !changed) return fail(std::move(changed.error()));
    return plan;
}

Result<void> adopt_live_server_id(const fs::path& staged_dir, const std::string& id) {
    auto staged = load_server_config(staged_dir);
    if (!staged) return fail(std::move(staged.error()));
    // The rest of the staged config stays as the installer wrote it.
    staged->id = id;
    return write_server_config(staged_dir, *staged);
}

Result<std::string> stage_world_and_properties(const fs::path& server_dir, const fs::path& staged_dir,
                                               const VersionChangePlan& plan) {
    if (auto written = write_staged_properties(server_dir, staged_dir); !written) return fail(std::move(written.error()));
    auto world = stage_target_world(server_dir, staged_dir, plan.target_world);
    if (!world) return fail(std::move(world.error()));
    // Must precede the refusal on the next line, which would otherwise report the old managed
    // packs as unmanaged.
    if (auto cleared = clear_managed_datapacks(staged_dir, plan, *world); !cleared) return fail(std::move(cleared.error()));
    if (auto refused = refuse_unmanaged_datapacks(staged_dir, plan, *world); !refused) return fail(std::move(refused.error()));
    if (auto carried = carry_custom_files(server_dir, staged_dir, plan); !carried) return fail(std::move(carried.error()));
    return world;
}

Result<void> finish_staged_server(const fs::path& server_dir, const fs::path& staged_dir, const VersionChangePlan& plan,
                                  const std::string& staged_world) {
    // The live data folders are copied after the extensions are installed and checked, shortly
    // before the commit.
    if (auto copied = copy_extension_data_folders(server_dir, staged_dir); !copied) return copied;
    // The commands themselves are not used; the call shows that they can be worked out for the
    // staged server, and a failure stops the change before the exchange.
    if (auto rules = startup_game_rule_commands(staged_dir); !rules) return fail(std::move(rules.error()));
    if (auto written = write_staged_extensions(staged_dir, plan, staged_world); !written) return written;
    return write_staged_world_versions(server_dir, staged_dir, plan, staged_world);
}

}  // namespace ruvo::server::software
