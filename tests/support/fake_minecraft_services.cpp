/*
 * Plays a sign-in chain for one account: from the Xbox step on, each default answer checks the
 * token an earlier step gave out before it returns its own. Registered routes lead to one
 * dispatcher, which journals the request, finds its lane by host, method and path, waits there if
 * the lane is held, then takes a scripted answer or the default one. Journal and lanes share one
 * mutex, and one condition variable wakes both held requests and the tests waiting for them.
 * Handlers run on server threads after the mutex is released, so each works on its own copy of the
 * account.
 */
#include "support/fake_minecraft_services.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <tuple>

#include <nlohmann/json.hpp>

#include "core/text/percent.hpp"

namespace ruvo::test {
namespace fake_services_detail {

using Json = nlohmann::json;
using RouteKey = std::tuple<std::string, std::string, std::string>;

// Copies the views into owning strings, so a key in the map does not depend on the caller's route.
// The dispatcher builds the same triple from a request, so a route's host must be spelled as in
// the Host header, without a port.
RouteKey key_of(const FakeRoute& route) {
    return {std::string(route.host), std::string(route.method), std::string(route.path)};
}

FakeResponse json_answer(const Json& body, int status = 200) {
    return FakeResponse{.status = status,
                        .headers = {{"Content-Type", "application/json; charset=utf-8"}},
                        .body = body.dump()};
}

// The member at `path` of a JSON body as text, or empty when the body has none.
std::string member_text(std::string_view body, std::initializer_list<const char*> path) {
    // With exceptions off, a malformed body becomes a discarded value. That is not an object, so
    // the lookup below gives empty text and the calling handler refuses the request instead of
    // throwing.
    const auto document = Json::parse(body, nullptr, false);
    const Json* at = &document;
    for (const char* key : path) {
        if (!at->is_object() || !at->contains(key)) return {};
        at = &(*at)[key];
    }
    // A one-element array stands for its element, because UserTokens is a list:
    // ["xbl-user-token-1"] gives xbl-user-token-1. A list of two stays an array and gives empty
    // text.
    if (at->is_array() && at->size() == 1) at = &at->front();
    return at->is_string() ? at->get<std::string>() : std::string();
}

// Both Xbox answers carry this user hash, and the Minecraft login expects it back inside the
// identity token.
Json display_claims(const FakeAccount& account) { return {{"xui", Json::array({{{"uhs", account.user_hash}}})}}; }

FakeHandler microsoft_authorize_answer(const FakeAccount& account) {
    return [account](const RecordedRequest&) {
        // The code is percent-encoded because it lands in a query, where a raw "&" would end it
        // early.
        return FakeResponse::redirect("https://login.live.com/oauth20_desktop.srf?code=" +
                                      core::percent_encode(account.authorization_code) + "&lc=1033");
    };
}

FakeHandler microsoft_token_answer(const FakeAccount& account) {
    return [account](const RecordedRequest&) {
        // The access token given here is the one xbox_user_answer looks for in RpsTicket.
        return json_answer({{"token_type", "bearer"},
                            {"expires_in", 3600},
                            {"scope", "service::user.auth.xboxlive.com::MBI_SSL"},
                            {"access_token", account.microsoft_access_token},
                            {"refresh_token", account.microsoft_refresh_token},
                            {"user_id", "0123456789abcdef"}});
    };
}

FakeHandler xbox_user_answer(const FakeAccount& account) {
    return [account](const RecordedRequest& request) {
        const auto ticket = member_text(request.body, {"Properties", "RpsTicket"});
        // Either prefix is accepted: "t=ms-access-token-1" and "d=ms-access-token-1" both pass,
        // while the bare token gets a 401.
        if (ticket != "t=" + account.microsoft_access_token && ticket != "d=" + account.microsoft_access_token) {
            return FakeResponse{.status = 401};
        }
        return json_answer({{"IssueInstant", "2026-12-17T02:00:00.0000000Z"},
                            {"NotAfter", "2026-12-31T02:00:00.0000000Z"},
                            {"Token", account.xbox_user_token},
                            {"DisplayClaims", display_claims(account)}});
    };
}

FakeHandler xsts_answer(const FakeAccount& account) {
    return [account](const RecordedRequest& request) {
        if (member_text(request.body, {"Properties", "UserTokens"}) != account.xbox_user_token) {
            return FakeResponse{.status = 401};
        }
        return json_answer({{"IssueInstant", "2026-12-17T02:00:00.0000000Z"},
                            {"NotAfter", "2026-12-18T02:00:00.0000000Z"},
                            {"Token", account.xsts_token},
                            {"DisplayClaims", display_claims(account)}});
    };
}

FakeHandler minecraft_login_answer(const FakeAccount& account) {
    return [account](const RecordedRequest& request) {
        // For the default account this is "XBL3.0 x=uhs-1234;xsts-token-1". The whole string is
        // compared, so a wrong hash is refused just like a wrong token.
        const auto expected = "XBL3.0 x=" + account.user_hash + ";" + account.xsts_token;
        if (member_text(request.body, {"identityToken"}) != expected) return FakeResponse{.status = 401};
        return json_answer({{"username", "5f0e7a34-0000-4000-8000-000000000000"},
                            {"roles", Json::array()},
                            {"access_token", account.minecraft_access_token},
                            {"token_type", "Bearer"},
                            {"expires_in", 86400}});
    };
}

FakeHandler minecraft_profile_answer(const FakeAccount& account) {
    return [account](const RecordedRequest& request) {
        if (request.headers.get("Authorization") != "Bearer " + account.minecraft_access_token) {
            return FakeResponse{.status = 401};
        }
        // The id is the one session_join_answer later expects as selectedProfile.
        return json_answer(
            {{"id", account.profile_id},
             {"name", account.profile_name},
             {"skins", Json::array({{{"id", "6a6e65e5-76dd-4c3c-a625-162924514568"},
                                     {"state", "ACTIVE"},
                                     {"url", "http://textures.minecraft.net/texture/1a4af718455d4aab528e7a61f86fa25e6a369d1768dcb13f7df319a713eb810b"},
                                     {"variant", "CLASSIC"},
                                     {"alias", "STEVE"}}})},
             {"capes", Json::array()}});
    };
}

FakeHandler session_join_answer(const FakeAccount& account) {
    return [account](const RecordedRequest& request) {
        // The token has to arrive twice, in the Authorization header and as accessToken in the
        // body. Either one alone ends in the 403 below.
        const bool token = request.headers.get("Authorization") == "Bearer " + account.minecraft_access_token &&
                           member_text(request.body, {"accessToken"}) == account.minecraft_access_token;
        if (!token || member_text(request.body, {"selectedProfile"}) != account.profile_id) {
            return json_answer({{"error", "ForbiddenOperationException"}, {"errorMessage", "Invalid token"}}, 403);
        }
        return FakeResponse{.status = 204};
    };
}

// State of one route, guarded by the mutex of Impl. A lane can exist before its default answer
// does, since push, hold or a request for an unknown key also creates it.
struct Lane {
    FakeHandler default_answer;
    std::deque<FakeHandler> scripted;
    // Set by hold and used up by the next request, which then sets `holding` until release clears
    // it.
    bool hold_next = false;
    bool holding = false;  // a request waits on this lane
};

}  // namespace fake_services_detail

std::string JournalEntry::host() const {
    const auto header = request.headers.get("Host").value_or("");
    // "login.live.com:40123" is cut at index 14 to "login.live.com"; a header without a colon is
    // returned whole.
    return header.substr(0, header.rfind(':') == std::string::npos ? header.size() : header.rfind(':'));
}

struct FakeMinecraftServices::Impl {
    explicit Impl(FakeServicesOptions chosen)
        : options(std::move(chosen)),
          https({.https = true,
                 .hosts = {std::string(fake_hosts::microsoft_login), std::string(fake_hosts::xbox_user_auth),
                           std::string(fake_hosts::xsts_auth), std::string(fake_hosts::minecraft_services),
                           std::string(fake_hosts::session_server)}}) {
        if (options.microsoft_over_http) microsoft_http = std::make_unique<FakeHttpServer>();
    }

    // The pointer doubles as the switch: it is set only when the Microsoft routes go over plain
    // http.
    bool plain_http(std::string_view host) const { return host == fake_hosts::microsoft_login && microsoft_http; }
    FakeHttpServer& server_of(std::string_view host) { return plain_http(host) ? *microsoft_http : https; }

    FakeResponse answer(bool over_http, const RecordedRequest& request);

    FakeServicesOptions options;
    mutable std::mutex mutex;
    std::condition_variable changed;
    // A std::map keeps its elements in place, so a reference to a lane stays valid through a wait
    // while other requests add lanes.
    std::map<fake_services_detail::RouteKey, fake_services_detail::Lane> lanes;
    // In order of arrival. The key is stored beside the entry because over plain http its host is
    // assigned, not read from the Host header.
    std::vector<std::pair<fake_services_detail::RouteKey, JournalEntry>> entries;
    // Last, so that they stop (and join their threads) before the state above goes.
    FakeHttpServer https;
    std::unique_ptr<FakeHttpServer> microsoft_http;
};

// Routes are told apart by host too: the server's own routes know only method and path.
FakeResponse FakeMinecraftServices::Impl::answer(bool over_http, const RecordedRequest& request) {
    JournalEntry entry{over_http ? "http" : "https", request};
    // The plain server is created without host names, so its Host header cannot be relied on to
    // name the login host. The name is filled in here to match the route's key.
    const std::string host = over_http ? std::string(fake_hosts::microsoft_login) : entry.host();
    const fake_services_detail::RouteKey key{host, request.method, request.path()};
    FakeHandler handler;
    {
        std::unique_lock lock(mutex);
        // Journalled before any wait, so a test can already inspect a request that is being held.
        entries.emplace_back(key, std::move(entry));
        auto& lane = lanes[key];
        // Taking the flag and clearing it in one step holds a single request; later ones on the
        // same route pass.
        if (std::exchange(lane.hold_next, false)) {
            lane.holding = true;
            changed.notify_all();
            // The wait gives up the mutex, so other routes keep answering and release can get in.
            changed.wait(lock, [&] { return !lane.holding; });
        }
        // Looked at only after the wait, so an answer pushed while the request was held is still
        // used for it.
        if (!lane.scripted.empty()) {
            handler = std::move(lane.scripted.front());
            lane.scripted.pop_front();
        } else {
            handler = lane.default_answer;
        }
    }
    if (!handler) return FakeResponse{.status = 404, .body = "no route for " + host + " " + request.path()};
    // The mutex is free by now, so a handler may block or call push, hold or journal without a
    // deadlock.
    return handler(request);
}

FakeMinecraftServices::FakeMinecraftServices(FakeServicesOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {
    namespace detail = fake_services_detail;
    const auto& account = impl_->options.account;
    route(fake_routes::microsoft_authorize, detail::microsoft_authorize_answer(account));
    route(fake_routes::microsoft_token, detail::microsoft_token_answer(account));
    route(fake_routes::xbox_user_auth, detail::xbox_user_answer(account));
    route(fake_routes::xsts_authorize, detail::xsts_answer(account));
    route(fake_routes::minecraft_login, detail::minecraft_login_answer(account));
    route(fake_routes::minecraft_profile, detail::minecraft_profile_answer(account));
    route(fake_routes::session_join, detail::session_join_answer(account));
}

FakeMinecraftServices::~FakeMinecraftServices() {
    // Let held requests go, so the servers' threads can end.
    {
        std::lock_guard lock(impl_->mutex);
        // Only waiting requests need this. Impl is destroyed next, and its servers join their
        // threads first.
        for (auto& [key, lane] : impl_->lanes) lane.holding = false;
    }
    impl_->changed.notify_all();
}

void FakeMinecraftServices::apply_to(core::http::Endpoints& endpoints) const {
    impl_->https.apply_to(endpoints);
    // With Microsoft over http only this address changes its scheme; the other four stay on the
    // https server.
    endpoints.microsoft_login = origin(fake_hosts::microsoft_login);
    endpoints.xbox_user_auth = origin(fake_hosts::xbox_user_auth);
    endpoints.xsts_auth = origin(fake_hosts::xsts_auth);
    endpoints.minecraft_services = origin(fake_hosts::minecraft_services);
    endpoints.session_server = origin(fake_hosts::session_server);
}

bool FakeMinecraftServices::saw_join(std::string_view server_id) const {
    // The answer is not journalled, so the join is judged as its default answer would judge it.
    const auto answer = fake_services_detail::session_join_answer(impl_->options.account);
    for (const auto& entry : journal(fake_routes::session_join)) {
        if (fake_services_detail::member_text(entry.request.body, {"serverId"}) == server_id &&
            answer(entry.request).status == 204)
            return true;
    }
    return false;
}

std::string FakeMinecraftServices::origin(std::string_view host) const {
    if (host == fake_hosts::microsoft_login && impl_->microsoft_http) return impl_->microsoft_http->origin();
    return "https://" + std::string(host) + ":" + std::to_string(impl_->https.port());
}

const FakeAccount& FakeMinecraftServices::account() const { return impl_->options.account; }

void FakeMinecraftServices::route(const FakeRoute& route, FakeHandler default_answer) {
    {
        std::lock_guard lock(impl_->mutex);
        // Stored before the server learns the route, so the first request already finds its
        // answer. Scripted answers and an armed hold on the lane survive a change of default.
        impl_->lanes[fake_services_detail::key_of(route)].default_answer = std::move(default_answer);
    }
    const bool over_http = impl_->plain_http(route.host);
    // Two hosts may share a method and path on the https server. The later registration replaces
    // the earlier one there, but both lead to the same dispatcher, which tells the hosts apart by
    // key. The raw pointer holds because the servers stop before the rest of Impl goes.
    impl_->server_of(route.host)
        .route(std::string(route.method), std::string(route.path),
               [impl = impl_.get(), over_http](const RecordedRequest& request) {
                   return impl->answer(over_http, request);
               });
}

void FakeMinecraftServices::push(const FakeRoute& route, FakeResponse answer) {
    push(route, [answer = std::move(answer)](const RecordedRequest&) { return answer; });
}

// Only fills the queue. The server forwards requests just for methods and paths registered through
// `route`.
void FakeMinecraftServices::push(const FakeRoute& route, FakeHandler answer) {
    std::lock_guard lock(impl_->mutex);
    impl_->lanes[fake_services_detail::key_of(route)].scripted.push_back(std::move(answer));
}

// Call this before the request is sent: hold, send from another thread, wait_until_held, release.
// The flag stays armed until a request meets it.
void FakeMinecraftServices::hold(const FakeRoute& route) {
    std::lock_guard lock(impl_->mutex);
    impl_->lanes[fake_services_detail::key_of(route)].hold_next = true;
}

bool FakeMinecraftServices::wait_until_held(const FakeRoute& route, std::chrono::milliseconds timeout) {
    std::unique_lock lock(impl_->mutex);
    auto& lane = impl_->lanes[fake_services_detail::key_of(route)];
    // The condition is tested before sleeping, so a request that arrived earlier gives true at
    // once.
    return impl_->changed.wait_for(lock, timeout, [&] { return lane.holding; });
}

void FakeMinecraftServices::release(const FakeRoute& route) {
    {
        std::lock_guard lock(impl_->mutex);
        // Frees a waiting request only; a hold that no request has met yet stays armed.
        impl_->lanes[fake_services_detail::key_of(route)].holding = false;
    }
    // All lanes and the wait_until_held callers share one condition variable, so waking a single
    // waiter could pick the wrong one.
    impl_->changed.notify_all();
}

std::vector<JournalEntry> FakeMinecraftServices::journal() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<JournalEntry> all;
    for (const auto& [key, entry] : impl_->entries) all.push_back(entry);
    return all;
}

std::vector<JournalEntry> FakeMinecraftServices::journal(const FakeRoute& route) const {
    const auto wanted = fake_services_detail::key_of(route);
    std::lock_guard lock(impl_->mutex);
    std::vector<JournalEntry> some;
    for (const auto& [key, entry] : impl_->entries) {
        // Compares the stored key, so plain http entries are found under the login host too.
        if (key == wanted) some.push_back(entry);
    }
    return some;
}

}  // namespace ruvo::test
