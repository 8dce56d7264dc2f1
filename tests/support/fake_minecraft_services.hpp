#pragma once
// A loopback fake of the sign-in services: Microsoft's login service, Xbox Live user
// authentication, XSTS and the Minecraft services, all on one https FakeHttpServer (certificate
// of the test CA for the four public host names, which the endpoints record maps to loopback).
// The Microsoft part can also be served over plain http on a server of its own, for a web view
// that knows neither the host map nor the test CA.
//
//     FakeMinecraftServices services;
//     ScopedEndpoints endpoints([&](auto& e) { services.apply_to(e); });
//     services.push(fake_routes::minecraft_login, {.status = 429});   // then the default answer
//     ... sign in ...
//     services.journal(fake_routes::xsts_authorize)[0].request.body
//
// The authorize page redirects at once to the desktop redirect with the account's code; the
// token route answers every grant with the account's Microsoft tokens (tests of refused grants
// push their answers).
// Every route answers from its queue of scripted answers first, then with its default answer
// for the one account (the default checks the token it is shown, as the service would). A
// route can be held: its next request waits until released. Other services (skins, hosting)
// add routes of their own with `route`.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/http/endpoints.hpp"
#include "support/fake_http_server.hpp"

namespace ruvo::test {

// One route of a service: the host it belongs to, the method and the path.
struct FakeRoute {
    std::string_view host;
    std::string_view method;
    std::string_view path;
};

namespace fake_hosts {
inline constexpr std::string_view microsoft_login = "login.live.com";
inline constexpr std::string_view xbox_user_auth = "user.auth.xboxlive.com";
inline constexpr std::string_view xsts_auth = "xsts.auth.xboxlive.com";
inline constexpr std::string_view minecraft_services = "api.minecraftservices.com";
inline constexpr std::string_view session_server = "sessionserver.mojang.com";
}  // namespace fake_hosts

namespace fake_routes {
inline constexpr FakeRoute microsoft_authorize{fake_hosts::microsoft_login, "GET", "/oauth20_authorize.srf"};
inline constexpr FakeRoute microsoft_token{fake_hosts::microsoft_login, "POST", "/oauth20_token.srf"};
inline constexpr FakeRoute xbox_user_auth{fake_hosts::xbox_user_auth, "POST", "/user/authenticate"};
inline constexpr FakeRoute xsts_authorize{fake_hosts::xsts_auth, "POST", "/xsts/authorize"};
inline constexpr FakeRoute minecraft_login{fake_hosts::minecraft_services, "POST", "/authentication/login_with_xbox"};
inline constexpr FakeRoute minecraft_profile{fake_hosts::minecraft_services, "GET", "/minecraft/profile"};
// 204 for the account's token and profile (dashes dropped), as the session service answers.
inline constexpr FakeRoute session_join{fake_hosts::session_server, "POST", "/session/minecraft/join"};
}  // namespace fake_routes

// The one account the default answers speak for.
struct FakeAccount {
    // What the authorize page redirects with.
    std::string authorization_code = "M.C105_BAY.2.fake-code";
    std::string microsoft_access_token = "ms-access-token-1";
    std::string microsoft_refresh_token = "ms-refresh-token-1";
    std::string xbox_user_token = "xbl-user-token-1";
    std::string xsts_token = "xsts-token-1";
    std::string user_hash = "uhs-1234";
    std::string minecraft_access_token = "mc-access-token-1";
    std::string profile_id = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
    std::string profile_name = "FakePlayer";
};

struct FakeServicesOptions {
    FakeAccount account;
    // Serve the Microsoft routes over plain http on a server of their own.
    bool microsoft_over_http = false;
};

// One request as the fake received it, with the scheme of the server that took it.
struct JournalEntry {
    std::string scheme;  // "https" or "http"
    RecordedRequest request;

    std::string host() const;  // the Host header without its port
};

class FakeMinecraftServices {
public:
    explicit FakeMinecraftServices(FakeServicesOptions options = {});
    ~FakeMinecraftServices();
    FakeMinecraftServices(const FakeMinecraftServices&) = delete;
    FakeMinecraftServices& operator=(const FakeMinecraftServices&) = delete;

    // Whether a join of the account's profile under `server_id` was answered 204.
    bool saw_join(std::string_view server_id) const;

    // Points the five base addresses at the fake, maps the host names to loopback, trusts the CA.
    void apply_to(core::http::Endpoints& endpoints) const;
    std::string origin(std::string_view host) const;  // "https://login.live.com:40123"

    const FakeAccount& account() const;

    // A route with a default answer, on the server of its host (skins and hosting add theirs).
    void route(const FakeRoute& route, FakeHandler default_answer);
    // Answers given once each, in order, before the default one.
    void push(const FakeRoute& route, FakeResponse answer);
    void push(const FakeRoute& route, FakeHandler answer);

    // The next request on the route waits (before its answer is chosen) until release().
    void hold(const FakeRoute& route);
    // Waits until a request is waiting on the held route; false after `timeout`.
    bool wait_until_held(const FakeRoute& route, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    void release(const FakeRoute& route);

    std::vector<JournalEntry> journal() const;
    std::vector<JournalEntry> journal(const FakeRoute& route) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ruvo::test
