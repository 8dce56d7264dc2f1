#pragma once
// The reserved public name of the server: checking a name, fetching the reservation the service
// holds, reserving one, and turning the service's provisioning into the managed sharing setup.

#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/app_handle.hpp"
#include "core/json/json.hpp"
#include "core/result.hpp"
#include "hosting/hosting_address_state.hpp"
#include "hosting/local_hosting_state.hpp"
#include "hosting/sharing/address_identity.hpp"

namespace ruvo::hosting {

inline constexpr std::string_view setup_mismatch_text =
    "Your account changed or the address setup did not match. Try again.";

struct AddressAvailability {
    std::string name;
    bool available = false;
    bool current = false;
    bool operator==(const AddressAvailability&) const = default;
};

constexpr auto json_fields(json::For<AddressAvailability>) {
    using json::field;
    return json::record<AddressAvailability>("AddressAvailability", field("name", &AddressAvailability::name),
                                             field("available", &AddressAvailability::available),
                                             field("current", &AddressAvailability::current));
}

// Exists only while a reply is handled: the token is stored only protected.
struct Provisioned {
    std::string owner_uuid;
    std::string server_id;
    std::string host;
    std::string token;
    std::string url;
};

constexpr auto json_fields(json::For<Provisioned>) {
    using json::field;
    return json::record<Provisioned>("Provisioned", field("owner_uuid", &Provisioned::owner_uuid),
                                     field("server_id", &Provisioned::server_id), field("host", &Provisioned::host),
                                     field("token", &Provisioned::token), field("url", &Provisioned::url))
        .deny_unknown();
}

Result<void> provision_sharing_setup(core::AppHandle& app, LocalHostingState& state,
                                     const ServerAddressIdentity& identity, const nlohmann::ordered_json& data);

boost::asio::awaitable<Result<AddressAvailability>> local_hosting_address_check(std::shared_ptr<core::AppHandle> app,
                                                                                HostingAddressState& addresses,
                                                                                std::string name);
boost::asio::awaitable<Result<HostingStatus>> local_hosting_address_sync(std::shared_ptr<core::AppHandle> app,
                                                                         HostingAddressState& addresses,
                                                                         LocalHostingState& state);
boost::asio::awaitable<Result<HostingStatus>> local_hosting_address_reserve(std::shared_ptr<core::AppHandle> app,
                                                                            HostingAddressState& addresses,
                                                                            LocalHostingState& state, std::string name);

// A request for the server's stored identity that fails when the signed-in account changed
// while it ran (the network check's way to the service).
boost::asio::awaitable<Result<nlohmann::ordered_json>> address_service_request_in_check(
    std::shared_ptr<core::AppHandle> app, std::string op, std::string name);

}  // namespace ruvo::hosting
