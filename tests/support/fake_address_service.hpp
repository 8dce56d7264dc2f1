#pragma once
// A loopback fake of the address service: secure WebSocket (a test CA certificate for its public
// host name, which the endpoints record maps to loopback), the hello, a login that is refused
// unless the Minecraft services fake saw the session join it names, and replies scripted per
// operation.
//
//     FakeMinecraftServices services;
//     FakeAddressService addresses(services, owner_id);
//     ScopedEndpoints endpoints([&](auto& e) { services.apply_to(e); addresses.apply_to(e); });
//     addresses.on("check", [](const Json& request) { return FakeAddressService::ok({...}); });
//     addresses.push("reserve", FakeAddressService::error("name-taken"));   // once, then `on`
//     addresses.logins()      // logins accepted so far
//
// Every connection is served on a thread of its own; an operation can be held, so that its
// request waits unanswered until released.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/http/endpoints.hpp"

namespace ruvo::test {

class FakeMinecraftServices;

inline constexpr std::string_view fake_address_host = "addresses.ruvohost.example";

class FakeAddressService {
public:
    using Json = nlohmann::ordered_json;
    // The reply text to a request; an empty text closes the connection instead.
    using Handler = std::function<std::string(const Json& request)>;

    FakeAddressService(const FakeMinecraftServices& services, std::string owner_id);
    ~FakeAddressService();
    FakeAddressService(const FakeAddressService&) = delete;
    FakeAddressService& operator=(const FakeAddressService&) = delete;

    void apply_to(core::http::Endpoints& endpoints) const;

    static std::string ok(const Json& data);
    static std::string ok_without_data();
    static std::string error(std::string_view code);

    void on(std::string op, Handler handler);
    void push(std::string op, std::string reply);
    void push(std::string op, Handler handler);
    // The first message of every new connection; the default is {"ok":true,"data":{"protocol":1}}.
    void set_hello(std::string text);
    // The owner a login answer names (by default the one given at construction).
    void set_login_owner(std::string owner_id);
    // Whether a login (its server_id and username) is backed by a join; by default the services
    // fake must have answered the account's join under that server id.
    void set_join_check(std::function<bool(const Json& login)> check);
    // A ping with this payload before the next reply.
    void ping_before_next_reply(std::string payload);

    // The next request of this operation waits unanswered until release().
    void hold(std::string op);
    bool wait_until_held(const std::string& op, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    void release(const std::string& op);
    // Closes every open connection from the service's side.
    void close_connections();

    int connections() const;
    int logins() const;
    std::vector<Json> requests() const;
    // Pongs received, by payload.
    std::vector<std::string> pongs() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace ruvo::test
