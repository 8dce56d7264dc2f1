/*
 * Checks, fetches and reserves the server's public name at the address service and turns a
 * provisioning reply into the managed sharing setup. Each operation loads the server's identity
 * first and sends its request under that owner and remote id. Fetching and reserving share one
 * provisioning step, which compares the reply with the identity taken before the request, because
 * the active account can change while a coroutine is suspended. The network check's variant
 * returns the raw data and repeats only the account comparison.
 */
#include "hosting/sharing/address_book.hpp"

#include <chrono>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "accounts/account_store.hpp"
#include "hosting/sharing/address_client.hpp"
#include "hosting/sharing/address_protocol.hpp"
#include "hosting/sharing/setup_import.hpp"
#include "hosting/sharing/sharing_session.hpp"
#include "hosting/sharing/sharing_setup.hpp"

namespace ruvo::hosting {
namespace {

namespace asio = boost::asio;
using Json = nlohmann::ordered_json;

constexpr std::chrono::milliseconds reserve_settle{750};

// Reads the active account anew and compares its normalised id with `owner_id`. The caller chooses
// the text for a mismatch, while a missing account or an unusable id keeps its own error.
Result<void> still_owner(const core::AppHandle& app, const std::string& owner_id, std::string_view changed_text) {
    auto account = accounts::active_account(&app);
    if (!account) return fail(std::move(account.error()));
    auto owner = hosting_owner_id(account->id);
    if (!owner) return fail(std::move(owner.error()));
    if (*owner != owner_id) return fail(std::string(changed_text));
    return {};
}

// Owner and remote id come from the same identity, so a request cannot mix two servers. `identity`
// is a reference and must outlive the await; the callers keep it in their own coroutine frames.
asio::awaitable<Result<Json>> request_for(std::shared_ptr<core::AppHandle> app, HostingAddressState& addresses,
                                          const ServerAddressIdentity& identity, std::string op, std::string name) {
    co_return co_await address_service_request(std::move(app), addresses, identity.owner_id, std::move(op),
                                               identity.remote_id, std::move(name));
}

}  // namespace

// The token is neither protected nor applied until the reply has the right shape, matches the
// identity, belongs to the account active now and forms a valid relay config. Keep that order, so
// that a rejected reply leaves the current setup alone.
Result<void> provision_sharing_setup(core::AppHandle& app, LocalHostingState& state,
                                     const ServerAddressIdentity& identity, const Json& data) {
    auto provisioned = json::read_value<Provisioned>(data);
    if (!provisioned) return fail(std::string(address_unavailable_text));
    const std::string endpoint = configured_relay_endpoint();
    // The url has to equal the configured endpoint exactly, so the reply can confirm the relay but
    // not choose another one.
    if (provisioned->owner_uuid != identity.owner_id || provisioned->server_id != identity.remote_id ||
        provisioned->url != endpoint)
        return fail(std::string(setup_mismatch_text));
    // The comparison above ties the reply to the identity; this one ties the identity to the
    // account active now, which catches a switch made during the request.
    if (auto owner = still_owner(app, identity.owner_id, setup_mismatch_text); !owner) return owner;
    // This config serves only the validation below; what gets applied is the protected profile.
    // The port comes from the server's own config, as the reply carries none.
    const relay::RelayConfig config{
        .url = provisioned->url, .host = provisioned->host, .token = provisioned->token, .local_port = identity.config.port};
    if (!relay::validate_relay_config(config)) return fail(std::string(address_unavailable_text));
    auto profile = protect_sharing_credential(identity.config.id, identity.owner_id, identity.remote_id,
                                              provisioned->token, endpoint, provisioned->host);
    if (!profile) return fail(std::move(profile.error()));
    return apply_managed_setup(app, state, *profile);
}

// Changes no sharing setup. `app` is shared and lives through the awaits, but `addresses` is a
// reference that the caller must keep valid until the coroutine ends; the same holds for the
// operations below.
asio::awaitable<Result<AddressAvailability>> local_hosting_address_check(std::shared_ptr<core::AppHandle> app,
                                                                         HostingAddressState& addresses,
                                                                         std::string name) {
    auto identity = load_address_identity(*app);
    if (!identity) co_return fail(std::move(identity.error()));
    auto data = co_await request_for(app, addresses, *identity, "check", std::move(name));
    if (!data) co_return fail(std::move(data.error()));
    auto availability = json::read_value<AddressAvailability>(*data);
    if (!availability) co_return fail(std::string(address_unavailable_text));
    co_return std::move(*availability);
}

asio::awaitable<Result<HostingStatus>> local_hosting_address_sync(std::shared_ptr<core::AppHandle> app,
                                                                  HostingAddressState& addresses,
                                                                  LocalHostingState& state) {
    auto identity = load_address_identity(*app);
    if (!identity) co_return fail(std::move(identity.error()));
    auto data = co_await request_for(app, addresses, *identity, "get", "");
    if (!data) co_return fail(std::move(data.error()));
    // A successful reply without data arrives as null. There is nothing to provision then, so the
    // present setup stays and the status is still returned.
    if (!data->is_null()) {
        if (auto provisioned = provision_sharing_setup(*app, state, *identity, *data); !provisioned)
            co_return fail(std::move(provisioned.error()));
    }
    co_return local_hosting_status(*app, state);
}

asio::awaitable<Result<HostingStatus>> local_hosting_address_reserve(std::shared_ptr<core::AppHandle> app,
                                                                     HostingAddressState& addresses,
                                                                     LocalHostingState& state, std::string name) {
    auto identity = load_address_identity(*app);
    if (!identity) co_return fail(std::move(identity.error()));
    auto data = co_await request_for(app, addresses, *identity, "reserve", std::move(name));
    if (!data) co_return fail(std::move(data.error()));
    // Null is not skipped here as it is in the fetch: a reservation has to bring a full
    // provisioning record.
    if (auto provisioned = provision_sharing_setup(*app, state, *identity, *data); !provisioned)
        co_return fail(std::move(provisioned.error()));
    // Suspends the coroutine without blocking the thread, so the status is read 750 ms after the
    // setup was applied. A cancelled wait throws here, with the setup already applied.
    asio::steady_timer settle(co_await asio::this_coro::executor, reserve_settle);
    co_await settle.async_wait(asio::use_awaitable);
    co_return local_hosting_status(*app, state);
}

asio::awaitable<Result<Json>> address_service_request_in_check(std::shared_ptr<core::AppHandle> app, std::string op,
                                                               std::string name) {
    auto identity = load_address_identity(*app);
    if (!identity) co_return fail(std::move(identity.error()));
    // The caller passes only the app handle, so the shared address state is looked up here;
    // without it the service counts as unavailable.
    const auto addresses = app->managed_states()->get<HostingAddressState>();
    if (!addresses) co_return fail(std::string(address_unavailable_text));
    auto data = co_await request_for(app, *addresses, *identity, std::move(op), std::move(name));
    if (!data) co_return fail(std::move(data.error()));
    // Even a successful reply is discarded if the account changed meanwhile, so the caller does
    // not take over data fetched for the previous owner.
    if (auto owner = still_owner(*app, identity->owner_id, account_changed_text); !owner)
        co_return fail(std::move(owner.error()));
    co_return std::move(*data);
}

}  // namespace ruvo::hosting
