/*
 * Shows, checks and saves the network preference for sharing from this PC. Status combines the
 * stored preference with NetworkState, the check applies the address service's answer to that
 * state, and the save consults it under the same mutex before writing. A save also stops public
 * sharing and, if it was active, starts it again from a spawned coroutine.
 */
#include "hosting/network_commands/network_commands.hpp"

#include <chrono>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/atomic_file.hpp"
#include "core/json/dump.hpp"
#include "core/runtime_asio.hpp"
#include "hosting/local_hosting_state.hpp"
#include "hosting/sharing/address_book.hpp"
#include "hosting/sharing/sharing_session.hpp"
#include "server/state/local_server_dir.hpp"
#include "server/state/local_server_state.hpp"
#include "server/state/server_control.hpp"

namespace ruvo::hosting::network {
namespace {

namespace asio = boost::asio;

constexpr std::chrono::milliseconds sharing_restart_delay{500};

// Sharing again with the new preference, once the stopped session had time to let go.
asio::awaitable<void> restart_sharing(std::shared_ptr<core::AppHandle> app) {
    // The shared_ptr keeps the app alive through the delay. The states are looked up only
    // afterwards, so what exists at that moment counts.
    asio::steady_timer timer(co_await asio::this_coro::executor, sharing_restart_delay);
    co_await timer.async_wait(asio::use_awaitable);
    const auto states = app->managed_states();
    const auto hosting = states->get<LocalHostingState>();
    const auto server = states->get<server::LocalServerState>();
    // The result is dropped because no caller waits for this coroutine.
    if (hosting && server) (void)local_hosting_start(app, *hosting, *server);
}

}  // namespace

Result<void> write_network_preference(const core::AppHandle& app, const Preference& preference) {
    const auto folder = server::local_server_dir(app);
    if (!folder) return fail(folder.error());
    return core::write_file_atomic(*folder / network_preference_file, json::dump_pretty(json::to_json_value(preference)));
}

Result<nlohmann::ordered_json> local_hosting_network_status(core::AppHandle& app, NetworkState& state) {
    const auto preference = load_network_preference(app);
    if (!preference) return fail(preference.error());
    return network_status_json(*preference, state);
}

asio::awaitable<Result<void>> local_hosting_network_check(std::shared_ptr<core::AppHandle> app, NetworkState& state,
                                                          std::optional<bool> reset_failures) {
    const auto reply = co_await address_service_request_in_check(std::move(app), "capabilities", "");
    if (!reply) co_return fail(reply.error());
    // The lock is taken only after the reply is in, so the mutex is not held across a suspension.
    std::lock_guard lock(state.mutex);
    apply_capabilities(state, nlohmann::json(*reply), reset_failures.value_or(true));
    co_return Result<void>{};
}

Result<void> local_hosting_network_save(std::shared_ptr<core::AppHandle> app, NetworkState& state, Preference preference) {
    const auto states = app->managed_states();
    if (const auto server = states->get<server::LocalServerState>()) {
        if (auto open = server::ensure_not_closing(*server); !open) return fail(open.error());
    }
    if (!validate_network_preference(preference)) return fail(std::string(invalid_preference_text));
    // Modes other than these two need direct_ready. The lock ends with this block, before the file
    // is written.
    if (preference.mode != "auto" && preference.mode != "tunnel") {
        std::lock_guard lock(state.mutex);
        if (!state.direct_ready) return fail(std::string(direct_unavailable_text));
    }
    // Writing comes before stopping, so a failed write leaves current sharing untouched.
    if (auto written = write_network_preference(*app, preference); !written) return fail(written.error());
    const auto hosting = states->get<LocalHostingState>();
    if (!hosting) return {};
    // This must be read before the stop, which would otherwise hide that sharing was on.
    const bool was_sharing = is_sharing_active(*hosting);
    stop_public_sharing(*hosting);
    // The save does not wait for the restart: success means the preference was written, not that
    // sharing is up again.
    if (was_sharing) core::spawn_awaitable(restart_sharing(std::move(app)));
    return {};
}

}  // namespace ruvo::hosting::network
