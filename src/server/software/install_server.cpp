/*
 * Installs the official server as the local server and, when asked, puts the active owner profile
 * on its player lists. local_server_install makes its checks first, then begins a guarded
 * operation, runs install_official_server under that operation's id, writes the owner files and
 * only then ends the operation. The configuration is built midway, once the JAR's details are
 * known, and reaches the shared state only after the file install has succeeded.
 */
#include "server/software/install_server.hpp"

#include <sys/stat.h>

#include "core/random.hpp"
#include "server/config/server_config.hpp"
#include "server/files/player_lists.hpp"
#include "server/files/server_json.hpp"
#include "server/process/console_log.hpp"
#include "server/process/install_official.hpp"
#include "server/process/owner_profile.hpp"
#include "server/state/local_server_dir.hpp"
#include "server/state/operation_guard.hpp"
#include "server/state/server_control.hpp"
#include "server/state/server_phase.hpp"

namespace ruvo::server {

namespace {

// The id is "s-" plus the first 16 characters of a random token, so a second call for the same
// install would give another id.
ServerConfig installed_config(const ServerInstall& install, const InstalledJar& jar) {
    return {.id = "s-" + core::random_hex_token().substr(0, 16),
            .name = install.name,
            .version = install.version,
            .memory_mb = install.memory_mb,
            .java_major = jar.java_major,
            .jar_sha1 = jar.sha1,
            .port = install.port,
            .engine = "vanilla",
            .runtime = std::nullopt};
}

// The owner lists and the marker, written while the install still holds the server, so a start
// cannot slip in between and run its own owner step beside them.
Result<void> register_owner(core::AppHandle& app, const std::filesystem::path& dir, bool whitelisted, bool admin) {
    // Without `whitelisted` the admin flag has no effect: false with true writes no lists, only
    // the marker. The same happens when no owner profile is active.
    if (whitelisted) {
        auto owner = active_owner_profile(app);
        if (!owner) return fail(std::move(owner.error()));
        if (*owner) {
            if (auto lists = write_owner_player_lists(dir, (*owner)->id, (*owner)->username, admin); !lists) return lists;
        }
    }
    // Comes last, so a failed profile lookup or list write returns above and leaves no marker.
    return write_owner_initialized(dir / "ruvo-owner-initialized.json");
}

// lstat does not follow links, so a dangling symbolic link in the server's place still counts as
// existing.
bool exists_at(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

Result<void> install_official_server(const ServerInstall& install, LocalServerState& state, std::uint64_t operation_id) {
    std::optional<ServerConfig> config;
    auto installed = install_official_files({
        .version = install.version,
        .server_dir = install.server_dir,
        .port = install.port,
        .log = [&](std::string line) { append_server_log(*state.data, operation_id, line); },
        .config_json = [&](const InstalledJar& jar) -> Result<std::string> {
            // Kept as well as serialized, so the file and the state carry the same random id.
            config = installed_config(install, jar);
            return serialize_server_config_pretty(*config);
        },
    });
    if (!installed) return fail(std::move(installed.error()));
    // The lock ends with this statement, before the next one hands the same data to
    // append_server_log.
    state.data->lock()->config = std::move(config);
    append_server_log(*state.data, operation_id, "Server installed. Start it when you are ready.");
    return {};
}

Result<LocalServerStatus> local_server_install(core::AppHandle& app, LocalServerState& state, std::string name,
                                               std::string version, std::uint16_t memory_mb, bool eula_accepted,
                                               std::optional<bool> owner_whitelisted, std::optional<bool> owner_admin) {
    if (auto open = ensure_not_closing(state); !open) return fail(std::move(open.error()));
    auto dir = local_server_dir(app);
    if (!dir) return fail(std::move(dir.error()));
    auto port = local_server_port();
    if (!port) return fail(std::move(port.error()));
    if (!eula_accepted) return fail("Read and accept the Minecraft EULA before installing a server.");
    if (auto valid = validate_server_config(name, version, memory_mb, *port); !valid) return fail(std::move(valid.error()));
    if (exists_at(*dir)) return fail("A local server already exists. Its files and world will be kept.");
    // Once this succeeds, a return must not come before end_server_operation below; that is why
    // both results are held and looked at only afterwards.
    auto guard = begin_server_operation(state, phase::installing);
    if (!guard) return fail(std::move(guard.error()));
    const ServerInstall install{.version = version, .server_dir = *dir, .name = name, .memory_mb = memory_mb, .port = *port};
    const auto result = install_official_server(install, state, guard->operation_id());
    Result<void> owner;
    if (result) owner = register_owner(app, *dir, owner_whitelisted.value_or(false), owner_admin.value_or(false));
    // Takes the install's result alone: a failed owner step still reaches the caller as an error,
    // but the server stays installed.
    end_server_operation(*guard, result, phase::stopped);
    if (!result) return fail(result.error());
    if (!owner) return fail(owner.error());
    return local_server_state_snapshot(state, *dir);
}

}  // namespace ruvo::server
