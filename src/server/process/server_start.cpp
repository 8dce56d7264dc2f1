/*
 * Takes the local server from stopped to an attached process in two stages. The first holds the
 * file guard while it recovers interrupted changes, checks the configuration, owner, extensions
 * and Java, and stores the startup commands. The second begins a server operation, reads the
 * configuration again, verifies the files, probes the port and attaches the process. The guard has
 * to be gone before the operation begins, and slow file checks run on the blocking pool. Failures
 * in the first stage's checks are recorded with fail_server_start, those after the operation has
 * begun with end_server_operation.
 */
#include "server/process/server_start.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "core/runtime_asio.hpp"
#include "core/text/utf8.hpp"
#include "server/config/server_config.hpp"
#include "server/files/player_lists.hpp"
#include "server/files/server_json.hpp"
#include "server/process/console_log.hpp"
#include "server/process/owner_profile.hpp"
#include "server/process/port_probe.hpp"
#include "server/process/server_command.hpp"
#include "server/process/server_java.hpp"
#include "server/state/local_server_dir.hpp"
#include "server/state/operation_guard.hpp"
#include "server/state/server_control.hpp"
#include "server/admin/startup_rules.hpp"
#include "server/extensions/verify_extensions.hpp"
#include "server/software/pre_start_check.hpp"
#include "server/software/software_journal.hpp"
#include "server/software/version_transaction.hpp"
#include "server/worlds/restore_recovery.hpp"

namespace ruvo::server {
namespace server_start_detail {

namespace fs = std::filesystem;

// A lookup that fails counts as no marker, so the owner step runs again rather than being skipped
// on a guess.
bool marker_readable(const fs::path& marker) {
    std::error_code error;
    const auto status = fs::status(marker, error);
    return !error && fs::exists(status);
}

// The first start with a signed-in owner puts the owner on the whitelist (never among the
// operators) unless banned, and leaves the marker so no later start touches the lists again.
Result<void> whitelist_owner_once(const core::AppHandle& app, const fs::path& server_dir) {
    const fs::path marker = server_dir / owner_marker_file_name;
    if (marker_readable(marker)) return {};
    auto owner = active_owner_profile(app);
    if (!owner) return fail(std::move(owner.error()));
    if (!*owner) return {};  // tried again at the next start
    auto banned = read_player_list(server_dir / "banned-players.json");
    if (!banned) return fail(std::move(banned.error()));
    // The ban is matched by name, not by id. A banned owner is left off the list but still gets
    // the marker, so lifting the ban later does not add the owner automatically.
    if (!player_list_contains_name(*banned, (*owner)->username)) {
        if (auto added = write_owner_player_lists(server_dir, (*owner)->id, (*owner)->username, false); !added) {
            return added;
        }
    }
    // The marker comes last: if reading the bans or writing the lists fails, it stays absent and
    // the next start tries again.
    return write_owner_initialized(marker);
}

// Everything checked while the file guard holds the server; gives the Java to run.
boost::asio::awaitable<Result<std::string>> prepare(std::shared_ptr<core::AppHandle> app, LocalServerState state,
                                                    fs::path server_dir, versions::JavaSearchOptions java_search) {
    auto config = load_server_config(server_dir);
    if (!config) co_return fail(std::move(config.error()));
    auto port = local_server_port();
    if (!port) co_return fail(std::move(port.error()));
    // Compared before the owner step, so a port mismatch ends the start with the player lists
    // untouched.
    if (*port != config->port) co_return fail(std::string(tunnel_port_changed_text));
    if (auto owner = whitelist_owner_once(*app, server_dir); !owner) co_return fail(std::move(owner.error()));
    if (auto extensions = co_await verify_server_extensions_async(server_dir); !extensions) {
        co_return fail(std::move(extensions.error()));
    }
    auto java = co_await detect_server_java(app, config->java_major, std::move(java_search));
    if (!java) co_return java;
    // Asked again because the application may have begun to close while the extension check or the
    // Java search was suspended.
    if (auto open = ensure_not_closing(state); !open) co_return fail(std::move(open.error()));
    auto rules = startup_game_rule_commands(server_dir);
    if (!rules) co_return fail(std::move(rules.error()));
    // Stored only after every other check has passed, so a start refused in this function leaves
    // the state's earlier startup commands as they were.
    set_startup_commands(state, std::move(*rules));
    co_return java;
}

// The configuration read again and the files hashed (server.jar alone may hold 256 MiB); blocking.
Result<ServerConfig> verified_config(const fs::path& server_dir, const std::function<void()>& while_verifying) {
    // This runs after the file guard was released, so the values used for the launch come from
    // this read and not from the one in prepare.
    auto config = load_server_config(server_dir);
    if (!config) return fail(std::move(config.error()));
    if (while_verifying) while_verifying();
    if (auto verified = software::verify_server_before_start(*config, server_dir); !verified) {
        return fail(std::move(verified.error()));
    }
    return config;
}

// A plain function, not a coroutine: g++ 12 mishandles a lambda made inside a co_await expression.
boost::asio::awaitable<Result<ServerConfig>> verified_config_on_pool(fs::path server_dir,
                                                                     std::function<void()> while_verifying) {
    return core::await_blocking([dir = std::move(server_dir), hook = std::move(while_verifying)] {
        return verified_config(dir, hook);
    });
}

// From the verified configuration to the attached process.
Result<void> launch(LocalServerState& state, const fs::path& server_dir, const ServerConfig& config,
                    const std::string& java, std::uint64_t operation_id, const StartOptions& options) {
    // Probed before the process is described or attached, so a taken port is reported by its
    // number instead of surfacing as a server that fails on its own. The probe's listener is
    // closed again when the call returns.
    if (auto probed = probe_local_port(config.port); !probed) return probed;
    std::optional<std::vector<std::string>> runtime_args;
    // Left unset without a runtime record, which makes server_command_line fall back to -jar
    // server.jar.
    if (config.runtime) runtime_args = config.runtime->args;
    const auto command = server_process_command(server_command_line(java, config.memory_mb, runtime_args), server_dir);
    if (options.before_attach) options.before_attach();
    return attach_server_process_io(state, command, operation_id, options.limits);
}

}  // namespace server_start_detail

bool player_list_contains_name(const std::vector<Player>& entries, std::string_view name) {
    const std::string folded = core::to_lower_ascii(name);
    for (const auto& entry : entries) {
        // The length test skips folding names that cannot match, as ASCII folding keeps the
        // length. "Alex" matches "aLEX"; letters outside ASCII must be identical.
        if (entry.name.size() == name.size() && core::to_lower_ascii(entry.name) == folded) return true;
    }
    return false;
}

boost::asio::awaitable<Result<LocalServerStatus>> start_local_server(std::shared_ptr<core::AppHandle> app,
                                                                     LocalServerState state,
                                                                     std::shared_ptr<hosting::LocalHostingState> hosting,
                                                                     StartOptions options) {
    namespace detail = server_start_detail;
    if (auto open = ensure_not_closing(state); !open) co_return fail(std::move(open.error()));
    auto server_dir = local_server_dir(*app);
    if (!server_dir) co_return fail(std::move(server_dir.error()));
    if (auto restored = recover_restore(*server_dir); !restored) co_return fail(std::move(restored.error()));

    // Declared outside the block because the result must outlive the guard. The empty failure is
    // only a starting value: the block either assigns it or leaves the function.
    Result<std::string> java = fail(std::string());
    {
        // Held across the co_await below, so the server counts as busy for the whole preparation
        // and not just for the synchronous part.
        auto files = ensure_server_stopped(state);
        if (!files) co_return fail(std::move(files.error()));
        if (auto recovered = software::recover_server_changes(*server_dir); !recovered) {
            co_return fail(std::move(recovered.error()));
        }
        log_server_line(state, checking_line);
        // Built apart from the co_await: g++ 12 destroys temporaries among an awaited call's
        // arguments twice.
        auto preparation = detail::prepare(app, state, *server_dir, options.java_search);
        java = co_await std::move(preparation);
    }  // the file guard goes: busy is false again
    if (!java) {
        // No operation exists yet at this point, so the failure is recorded on the state directly.
        fail_server_start(state, java.error());
        co_return fail(std::move(java.error()));
    }

    // Set before the process can exist, so even one that exits at once finds the hook. The
    // captured shared pointer keeps the hosting state alive for as long as the hook is held; a
    // null one makes the hook do nothing.
    set_on_exit_hook(state, [hosting] {
        if (hosting) hosting::stop_public_sharing(*hosting);
    });
    auto operation = begin_server_operation(state, phase::starting);
    if (!operation) co_return fail(std::move(operation.error()));
    auto verification = detail::verified_config_on_pool(*server_dir, options.while_verifying);
    auto config = co_await std::move(verification);
    // Carries a configuration or verification error into the same variable as a launch error, so
    // both end the operation through the one branch below. The success value is a placeholder that
    // launch overwrites.
    Result<void> launched = config ? Result<void>{} : fail(std::move(config.error()));
    if (config) launched = detail::launch(state, *server_dir, *config, *java, operation->operation_id(), options);
    if (!launched) {
        // The operation is ended explicitly with the error and the stopped phase, since no
        // supervisor has taken it over on this path.
        end_server_operation(*operation, launched, phase::stopped);
        co_return fail(std::move(launched.error()));
    }
    operation->mark_finished();  // the supervisor ends the operation with the process
    co_return local_server_state_snapshot(state, *server_dir);
}

}  // namespace ruvo::server
