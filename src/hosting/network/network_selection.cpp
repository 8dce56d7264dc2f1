/*
 * Carries out one run of the direct connection check, from loading the preference to withdrawing
 * the direct path. The body opens a local listener, then takes the methods in order: get a port,
 * have the address service check it from outside, probe it from this PC. The first method that
 * passes is kept and renewed periodically until a stop or a failure. Waits are raced against the
 * stop signal with `||`, which is why the body runs on its own strand. Results reach readers
 * through NetworkState, locked briefly and not across a co_await.
 */
#include "hosting/network/own_strand.hpp"
#include "hosting/network/network_selection.hpp"

#include <variant>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/random.hpp"
#include "core/runtime_asio.hpp"
#include "hosting/network/direct_listener.hpp"
#include "hosting/network/gateway_detection.hpp"
#include "hosting/network/natpmp.hpp"
#include "hosting/network/reachability_probe.hpp"
#include "hosting/network_state.hpp"

namespace ruvo::hosting::network {
namespace {

namespace asio = boost::asio;
using asio::ip::address_v4;
using asio::ip::tcp;
using asio::ip::udp;
using namespace asio::experimental::awaitable_operators;

// A forwarding the player made by hand: nothing on the router to renew or remove.
struct ExistingForward {
    std::uint16_t external_port = 0;
};
using HeldMapping = std::variant<UpnpMapping, NatPmpMapping, ExistingForward>;

const char* const outside_failed_reason = "The external connection check failed. A firewall, router or CGNAT may block it.";

// The generic lambda needs a member named external_port in each alternative, so a new mapping type
// must have one too.
std::uint16_t external_port_of(const HeldMapping& held) {
    return std::visit([](const auto& mapping) { return mapping.external_port; }, held);
}

// An ExistingForward matches neither branch, so the player's own router rule is left alone.
asio::awaitable<void> remove_mapping(const HeldMapping& held) {
    if (const auto* upnp = std::get_if<UpnpMapping>(&held)) co_await delete_port_mapping(RouterMapping(*upnp));
    if (const auto* natpmp = std::get_if<NatPmpMapping>(&held)) co_await delete_port_mapping(RouterMapping(*natpmp));
}

// as_tuple turns a cancelled wait into a value instead of an exception, so losing a `||` race ends
// this quietly.
asio::awaitable<void> sleep_steady(std::chrono::milliseconds limit) {
    asio::steady_timer timer(co_await asio::this_coro::executor, limit);
    (void)co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
}

// Strict on purpose of the type: a missing key, a non-object reply, the number 1 or the string
// "true" all count as false.
bool is_true(const nlohmann::json& data, std::string_view key) {
    if (!data.is_object()) return false;
    const auto found = data.find(key);
    return found != data.end() && found->is_boolean() && found->get<bool>();
}

void append_method(NetworkState& state, std::string id, bool available, std::string reason) {
    std::lock_guard lock(state.mutex);
    state.methods.push_back({std::move(id), available, std::move(reason)});
}

// Mode and message change under one lock, so network_status_json cannot pair a new mode with an
// old message.
void write_outcome(NetworkState& state, std::string mode, std::string message) {
    std::lock_guard lock(state.mutex);
    state.mode = std::move(mode);
    state.message = std::move(message);
}

asio::awaitable<Result<HeldMapping>> attempt_upnp(address_v4 local, const NetworkCheckServices& services, const NetworkCheckTimes& times) {
    asio::steady_timer limit(co_await asio::this_coro::executor, times.upnp_limit);
    // `||` ends at the first branch that finishes without an exception. A Result holding an error
    // counts as finished, so a failed discovery returns at once instead of waiting for the timer.
    // Index 1 means the timer won.
    auto outcome = co_await (upnp_discover_and_map(local, services.listener_port, {}, services.upnp_discovery) ||
                             limit.async_wait(asio::as_tuple(asio::use_awaitable)));
    if (outcome.index() != 0) co_return fail("Router discovery timed out. Using the next option.");
    auto& mapped = std::get<0>(outcome);
    if (!mapped) co_return fail(mapped.error());
    co_return HeldMapping(std::move(*mapped));
}

asio::awaitable<Result<HeldMapping>> attempt_natpmp(address_v4 local, std::uint16_t internal_port) {
    const auto gateway = detect_default_gateway(local);
    if (!gateway) co_return fail(gateway.error());
    // The third argument is the external port, as in renew; a first request has none to ask for
    // and passes 0.
    const auto external = co_await natpmp_map_port(*gateway, internal_port, 0, 120);
    if (!external) co_return fail(external.error());
    co_return HeldMapping(NatPmpMapping{*gateway, *external, internal_port});
}

// Whatever is neither "upnp" nor "natpmp" is taken as the player's own forwarding: the router is
// not contacted and preference.port becomes the external port, to be proven by the later checks.
asio::awaitable<Result<HeldMapping>> attempt_method(const std::string& method, address_v4 local, const Preference& preference,
                                                    const NetworkCheckServices& services, const NetworkCheckTimes& times) {
    if (method == "upnp") co_return co_await attempt_upnp(local, services, times);
    if (method == "natpmp") co_return co_await attempt_natpmp(local, services.listener_port);
    co_return HeldMapping(ExistingForward{preference.port});
}

// Builds the text sent as the name of the "direct" operation, with the keys in this order, such as
// {"challenge":"...","port":25567}. The first check and the later renewals send the same text for
// a kept method.
std::string direct_request_text(const std::string& challenge, std::uint16_t port) {
    return nlohmann::ordered_json{{"challenge", challenge}, {"port", port}}.dump();
}

asio::awaitable<Result<void>> run_probe(const NetworkCheckServices& services, const NetworkRun& run, const std::string& challenge,
                                        std::uint16_t port) {
    if (services.probe) co_return co_await services.probe(run.host, challenge, port);
    co_return co_await dns_and_gateway_probe(run.host, challenge, port, services.name_server);
}

// Renews the held mapping for one more period; false withdraws the direct path.
asio::awaitable<bool> renew(const HeldMapping& held, std::uint16_t announced) {
    if (std::holds_alternative<ExistingForward>(held)) co_return true;
    if (external_port_of(held) != announced) co_return false;
    if (const auto* natpmp = std::get_if<NatPmpMapping>(&held)) {
        const auto granted = co_await natpmp_map_port(natpmp->gateway, natpmp->internal_port, natpmp->external_port, 120);
        // The router may grant another port than the one asked for. With 40000 announced and 40001
        // granted, the published port would be wrong, so that counts as a failed renewal.
        co_return granted && *granted == natpmp->external_port;
    }
    co_return static_cast<bool>(co_await upnp_renew_mapping(std::get<UpnpMapping>(held)));
}

// Each step runs only if the ones before it succeeded, so the first error is the one tested at the
// end. The address option has to be set before bind to have an effect on it.
Result<tcp::acceptor> open_listener(const asio::any_io_executor& executor, address_v4 local, std::uint16_t port) {
    tcp::acceptor acceptor(executor);
    boost::system::error_code error;
    acceptor.open(tcp::v4(), error);
    if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) acceptor.bind(tcp::endpoint(local, port), error);
    if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) return fail("The direct listener port 25567 is unavailable. Using the tunnel.");
    (void)acceptor.local_endpoint(error);
    if (error) return fail("Direct listener failed.");
    return acceptor;
}

}  // namespace

Result<address_v4> find_local_ipv4(std::optional<udp::endpoint> service_address, bool allow_loopback) {
    if (!service_address) return fail("No local network.");
    asio::io_context io;
    udp::socket socket(io);
    boost::system::error_code error;
    socket.open(udp::v4(), error);
    if (!error) socket.bind(udp::endpoint(address_v4::any(), 0), error);
    // Connecting a UDP socket sends no packet; it only makes the system choose a route, after
    // which local_endpoint names the interface address.
    if (!error) socket.connect(*service_address, error);
    // After an earlier error this takes an empty endpoint and leaves `error` as it is; otherwise
    // local_endpoint may still set it, so one test covers both.
    const auto local = error ? udp::endpoint{} : socket.local_endpoint(error);
    if (error) return fail("No local network.");
    if (!local.address().is_v4()) return fail("No supported local IPv4 interface.");
    const auto address = local.address().to_v4();
    const auto b = address.to_bytes();
    // The mask keeps the upper four bits of the second byte, which admits 172.16 to 172.31: 20 &
    // 0xf0 is 16 and passes, 32 & 0xf0 is 32 and fails.
    const bool is_private = b[0] == 10 || (b[0] == 172 && (b[1] & 0xf0) == 16) || (b[0] == 192 && b[1] == 168);
    if (!is_private && !(allow_loopback && address.is_loopback())) return fail("No supported local IPv4 interface.");
    return address;
}

asio::awaitable<bool> wait_or_stop(core::StopReceiver& stop, std::chrono::milliseconds limit) {
    // Settles the case where both sides are ready: with a very short limit the timer could
    // otherwise win over a stop already raised.
    if (stop.stop_requested()) co_return false;
    auto outcome = co_await (sleep_steady(limit) || stop.stopped());
    co_return outcome.index() == 0;
}

// Two levels of result: an empty optional means the run was stopped, an error inside it means the
// service failed. Callers test the outer level first. After a stop during the request, it is
// unknown whether the service already acted on it.
asio::awaitable<std::optional<Result<nlohmann::json>>> request_or_stop(const NetworkCheckServices& services, core::StopReceiver& stop,
                                                                       std::string operation, std::string name) {
    if (stop.stop_requested()) co_return std::nullopt;
    auto outcome = co_await (services.address_service(std::move(operation), std::move(name)) || stop.stopped());
    if (outcome.index() != 0) co_return std::nullopt;
    co_return std::move(std::get<0>(outcome));
}

// An error returned here becomes mode "tunnel" with that text in network_selection_task, provided
// this run is still current. Success leaves the state as the body wrote it, so paths that return
// success write their own message or were stopped.
asio::awaitable<Result<void>> network_selection_body(std::shared_ptr<NetworkState> state, NetworkRun run, NetworkCheckServices services,
                                                NetworkCheckTimes times) {
    auto& stop = run.stop;
    const auto preference = services.load_preference();
    if (!preference) co_return fail(preference.error());
    if (preference->mode == "tunnel") {
        write_outcome(*state, "tunnel", "Tunnel selected. Your address stays the same.");
        co_return Result<void>{};
    }
    const auto capabilities = co_await request_or_stop(services, stop, "capabilities", "");
    if (!capabilities) co_return Result<void>{};
    if (!*capabilities) co_return fail(capabilities->error());
    const bool ready = is_true(**capabilities, "direct_ready") && is_true(**capabilities, "observed_public_ipv4");
    {
        // Stored before the early return below, so an answer of "not ready" is published as well.
        std::lock_guard lock(state->mutex);
        state->direct_ready = ready;
    }
    if (!ready) co_return fail("Direct connections are not configured or no public IPv4 is available. Using the tunnel.");
    const auto local = find_local_ipv4(services.service_address, services.loopback_local_address);
    if (!local) co_return fail(local.error());
    // Opened before a method is tried, so a port that cannot be bound ends the run before the
    // router is touched.
    auto listener = open_listener(core::runtime_executor(), *local, services.listener_port);
    if (!listener) co_return fail(listener.error());

    // The probe accepts exactly 32 hex characters. One challenge serves the whole run: the
    // listener, the outside checks, the probes and the renewals must agree on it.
    const auto challenge = core::random_hex_token().substr(0, 32);
    // The listener and its players end with the run's stop at once, not after the clearing below.
    auto [listener_stop, listener_stopped] = core::make_stop_signal();
    // The listener gets two stop receivers: the run's own, and a second one the body raises when
    // it gives the direct path up by itself.
    core::spawn_awaitable(run_direct_listener(std::move(*listener), {challenge, run.host, run.server_port}, run.stop, listener_stopped));
    std::string chosen = "tunnel";
    // Stays 0 until a method is kept. A nonzero value also means `mapping` is filled, which the
    // renewal loop relies on when it dereferences it.
    std::uint16_t announced = 0;
    std::optional<HeldMapping> mapping;
    bool local_failed = false;
    bool unverified = false;

    for (const auto& method : methods_to_try(*preference)) {
        // Also catches a stop raised during the pause after a failed outside check, since that
        // pause does not watch the signal.
        if (stop.stop_requested()) break;
        auto attempt = co_await (attempt_method(method, *local, *preference, services, times) || stop.stopped());
        if (attempt.index() != 0) break;
        auto& held = std::get<0>(attempt);
        if (!held) {
            append_method(*state, method, false, held.error());
            continue;
        }
        const auto external = external_port_of(*held);
        const auto direct_text = direct_request_text(challenge, external);
        const auto outside = co_await request_or_stop(services, stop, "direct", direct_text);
        if (!outside) {
            // The service may have led the name here before the stop: lead it back first.
            (void)co_await services.address_service("direct_clear", "");
            co_await remove_mapping(*held);
            break;
        }
        if (!*outside) {
            // The mapping is taken off the router before the next method starts, so a failed
            // method does not leave its port open.
            co_await remove_mapping(*held);
            append_method(*state, method, false, outside_failed_reason);
            co_await sleep_steady(times.after_failed_outside_check);
            continue;
        }
        auto probed = co_await (run_probe(services, run, challenge, external) || stop.changed());
        // If the stop won the race, index is not 0 and the probe result is not read; the method
        // then counts as unproven from this PC.
        const bool local_ok = probed.index() == 0 && static_cast<bool>(std::get<0>(probed));
        append_method(*state, method, true,
                      local_ok ? "Verified from outside your network and from this PC."
                               : "Verified from outside. The public address cannot be reached from this PC; use the local join address or Tunnel.");
        // "auto" keeps a method only if this PC can reach it too. A mode the player chose, such as
        // "upnp", is kept on the outside check alone, with local_failed selecting the message. A
        // raised stop keeps nothing and goes on to the clearing below.
        if (!stop.stop_requested() && (local_ok || preference->mode != "auto")) {
            local_failed = !local_ok;
            announced = external;
            chosen = method;
            mapping = std::move(*held);
            break;
        }
        unverified = true;
        {
            std::lock_guard lock(state->mutex);
            state->message = "The direct address cannot be reached from this PC. Automatic is returning to the tunnel; DNS caches may need time to update.";
        }
        // The name is led back before the mapping goes, so players are not sent to a closed port.
        // If the clearing fails, the mapping stays up for after_failed_clear, 120 seconds by
        // default, unless the stop comes.
        const auto cleared = co_await services.address_service("direct_clear", "");
        if (!cleared && !stop.stop_requested()) (void)co_await wait_or_stop(stop, times.after_failed_clear);
        co_await remove_mapping(*held);
        if (stop.stop_requested() || !co_await wait_or_stop(stop, times.before_next_method)) break;
    }

    // Also reached after a stop inside the loop; the text returned then is dropped if a newer run
    // has replaced the signal. Mappings that reached the outside check without being kept were
    // removed in the loop.
    if (announced == 0) {
        listener_stop.send(true);
        if (unverified) {
            co_return fail("Direct access worked from outside but could not be verified from this PC. Automatic uses the tunnel so your public "
                           "address can work here too. DNS caches may need time to update.");
        }
        co_return fail("No direct option passed the external check. Using the tunnel.");
    }
    write_outcome(*state, chosen,
                  local_failed ? "Direct connection verified from outside. This PC could not reach the public address: use Join from this PC, or "
                                 "select Automatic/Tunnel."
                               : "Direct connection verified from outside and from this PC. DNS uses a 30-second TTL; some caches may take "
                                 "longer to update. The tunnel is connected as a fallback.");

    const auto direct_text = direct_request_text(challenge, announced);
    while (co_await wait_or_stop(stop, times.keep_period)) {
        // Renewal comes before the announcement, so a port the router no longer grants is not
        // announced again. Either failure leaves the loop just as a stop does.
        if (!co_await renew(*mapping, announced)) break;
        if (!co_await services.address_service("direct", direct_text)) break;
    }
    (void)co_await services.address_service("direct_clear", "");
    // A stopped run skips the message and the wait, because a newer run may already own the state.
    // Otherwise the listener and mapping stay up for after_clearing, 30 seconds by default, for
    // players whose DNS cache still gives the direct address.
    if (!stop.stop_requested()) {
        write_outcome(*state, "tunnel", "The direct connection changed. Using the tunnel; DNS caches may need 30 seconds.");
        (void)co_await wait_or_stop(stop, times.after_clearing);
    }
    // Listener and mapping go last, after the name has been led back and the wait is over.
    listener_stop.send(true);
    co_await remove_mapping(*mapping);
    co_return Result<void>{};
}

asio::awaitable<Result<void>> network_selection(std::shared_ptr<NetworkState> state, NetworkRun run, NetworkCheckServices services,
                                                NetworkCheckTimes times) {
    // The strand is required, not an optimisation: the body's `||` races would otherwise complete
    // on several pool threads.
    co_return co_await on_own_strand(network_selection_body(std::move(state), std::move(run), std::move(services), times));
}

}  // namespace ruvo::hosting::network
