/*
 * Gathers what a network check needs from the application: the user's preference, a way to ask the
 * address service, and two optional endpoints. The endpoints are settled when the services are
 * built, while the preference and the address service are reached through callbacks that run
 * later.
 */
#include "hosting/sharing/network_check_services.hpp"

#include <optional>

#include "core/http/endpoints.hpp"
#include "hosting/sharing/address_book.hpp"
#include "server/files/bounded_read.hpp"
#include "server/state/local_server_dir.hpp"

namespace ruvo::hosting::network {
namespace {

namespace asio = boost::asio;

// The strings are taken by value because the coroutine can still be running after the caller's own
// copies are gone.
asio::awaitable<Result<nlohmann::json>> ask_address_service(std::shared_ptr<core::AppHandle> app, std::string operation, std::string name) {
    auto reply = co_await address_service_request_in_check(std::move(app), std::move(operation), std::move(name));
    if (!reply) co_return fail(reply.error());
    co_return nlohmann::json(*reply);
}

// None for an unset (or unreadable) setting: connecting to 0.0.0.0 would reach this PC itself.
std::optional<asio::ip::udp::endpoint> endpoint_setting(const std::string& text, unsigned short port) {
    boost::system::error_code error;
    // Only an IPv4 literal parses; a host name or an IPv6 text gives none, just like an unset
    // setting.
    const auto address = asio::ip::make_address_v4(text, error);
    if (text.empty() || error) return std::nullopt;
    return asio::ip::udp::endpoint{address, port};
}

}  // namespace

Result<Preference> load_network_preference(const core::AppHandle& app) {
    const auto folder = server::local_server_dir(app);
    if (!folder) return fail(folder.error());
    auto preference = read_network_preference_file(*folder / network_preference_file, [](const std::filesystem::path& path, std::uint64_t limit) {
        return server::read_server_file_bounded(path, limit);
    });
    if (!preference) return fail(preference.error());
    // A file that reads well can still hold values that are not allowed; that is an error here,
    // not a return to defaults.
    if (auto valid = validate_network_preference(*preference); !valid) return fail(valid.error());
    return *preference;
}

NetworkCheckServices network_check_services(std::shared_ptr<core::AppHandle> app) {
    NetworkCheckServices services;
    // Both callbacks hold a shared pointer to the application, so it lives as long as the services
    // do.
    services.address_service = [app](std::string operation, std::string name) {
        return ask_address_service(app, std::move(operation), std::move(name));
    };
    services.load_preference = [app] { return load_network_preference(*app); };
    const auto& endpoints = core::http::endpoints();
    services.service_address = endpoint_setting(endpoints.hosting_service_address, 25565);
    services.name_server = endpoint_setting(endpoints.hosting_name_server, 53);
    return services;
}

}  // namespace ruvo::hosting::network
