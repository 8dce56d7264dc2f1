/*
 * Matches requests against a table of routes, runs the chosen handler inside the added layers, and
 * holds helpers for plain responses and form-encoded queries. A request enters at handle(), passes
 * the layers from the last added inwards and ends in dispatch(), which picks the route or answers
 * for a path or method that has none. match() makes the same choice without running anything.
 * Lookups hold pointers into the table, so it must not change while requests are served.
 */
#include <algorithm>

#include <fmt/format.h>

#include "core/http_server.hpp"
#include "core/text/percent.hpp"
#include "core/text/split.hpp"
#include "core/text/utf8.hpp"

namespace ruvo::core::http_server {

namespace {

std::vector<std::string> split_path(std::string_view path) {
    const auto segments = split_text(path, '/');
    return {segments.begin(), segments.end()};
}

// Segments are compared one to one: `/user/:id` takes `/user/7` and yields id = 7, but not
// `/user/7/edit`, whose segment count differs. `params` is written only on a full match.
bool segments_match(const std::vector<std::string>& pattern, const std::vector<std::string>& path,
                    std::vector<std::pair<std::string, std::string>>* params) {
    if (pattern.size() != path.size()) return false;
    std::vector<std::pair<std::string, std::string>> found;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const auto& want = pattern[i];
        // A lone `:` has no name to bind, so it is compared as literal text.
        if (want.size() > 1 && want.front() == ':') {
            if (path[i].empty()) return false;
            found.emplace_back(want.substr(1), path[i]);
        } else if (want != path[i]) {
            return false;
        }
    }
    if (params) *params = std::move(found);
    return true;
}

// An empty list means the route takes every method.
bool accepts(const std::vector<std::string>& methods, std::string_view method) {
    return methods.empty() || std::ranges::find(methods, method) != methods.end();
}

Response body_response(int status, std::string_view content_type, std::string body) {
    Response response;
    response.status = status;
    response.headers.set("Content-Type", std::string(content_type));
    response.body = std::move(body);
    return response;
}

}  // namespace

// The view points into `params`, so it lasts only until that list changes or the request goes.
std::optional<std::string_view> Request::param(std::string_view name) const {
    for (const auto& [key, value] : params)
        if (key == name) return std::string_view(value);
    return std::nullopt;
}

Response text_response(int status, std::string body) {
    return body_response(status, "text/plain; charset=utf-8", std::move(body));
}

Response json_response(int status, std::string body) {
    return body_response(status, "application/json", std::move(body));
}

Response empty_response(int status) {
    Response response;
    response.status = status;
    return response;
}

Router& Router::route(std::vector<std::string> methods, std::string pattern, Handler handler, RouteOptions options) {
    routes_.push_back(Route{std::move(methods), split_path(pattern), std::move(handler), options});
    return *this;
}

Router& Router::get(std::string pattern, Handler handler, RouteOptions options) {
    return route({"GET"}, std::move(pattern), std::move(handler), options);
}

Router& Router::post(std::string pattern, Handler handler, RouteOptions options) {
    return route({"POST"}, std::move(pattern), std::move(handler), options);
}

Router& Router::fallback(Handler handler) {
    fallback_ = std::move(handler);
    return *this;
}

Router& Router::layer(Layer layer) {
    layers_.push_back(std::move(layer));
    return *this;
}

std::vector<const Router::Route*> Router::routes_for(
    std::string_view path, std::vector<std::pair<std::string, std::string>>* params) const {
    const auto segments = split_path(path);
    std::vector<const Route*> found;
    for (const auto& route : routes_) {
        std::vector<std::pair<std::string, std::string>> own;
        if (!segments_match(route.segments, segments, &own)) continue;
        if (found.empty() && params) *params = std::move(own);
        found.push_back(&route);
    }
    return found;
}

namespace {

// HEAD is served by the GET route of the path.
template <class Route>
const Route* route_for_method(const std::vector<const Route*>& candidates, std::string_view method) {
    // The method itself gets a full pass first, so an explicit HEAD route wins over a GET route
    // registered earlier.
    for (const auto* route : candidates)
        if (accepts(route->methods, method)) return route;
    if (method == "HEAD")
        for (const auto* route : candidates)
            if (accepts(route->methods, "GET")) return route;
    return nullptr;
}

}  // namespace

Router::Match Router::match(std::string_view method, std::string_view path) const {
    const auto* route = route_for_method(routes_for(path, nullptr), method);
    if (!route) return Match{body_limit_, false};
    return Match{route->options.body_limit.value_or(body_limit_), route->options.blocking, route->options.quick};
}

Response Router::dispatch(Request& request) const {
    std::vector<std::pair<std::string, std::string>> params;
    const auto candidates = routes_for(request.path, &params);
    // The fallback serves unknown paths only; a known path with the wrong method goes on to the
    // 405 below.
    if (candidates.empty()) return fallback_ ? fallback_(request) : empty_response(404);
    if (const auto* route = route_for_method(candidates, request.method)) {
        request.params = std::move(params);
        return route->handler(request);
    }
    // Each candidate here names at least one method, since an empty list would have accepted the
    // request. With a GET route and then a POST route, DELETE gets `Allow: GET,HEAD,POST`.
    std::vector<std::string> allowed;
    for (const auto* route : candidates)
        for (const auto& method : route->methods) {
            if (std::ranges::find(allowed, method) == allowed.end()) allowed.push_back(method);
            if (method == "GET" && std::ranges::find(allowed, "HEAD") == allowed.end()) allowed.emplace_back("HEAD");
        }
    auto refusal = empty_response(405);
    refusal.headers.set("Allow", fmt::format("{}", fmt::join(allowed, ",")));
    return refusal;
}

Response Router::handle(Request& request) const {
    // Layers nest from the innermost (first added) out; each one's `next` is the one inside.
    std::vector<Handler> chain;
    // Each layer's closure refers to the element before it in this vector, so room is reserved up
    // front: a reallocation would leave those references dangling.
    chain.reserve(layers_.size() + 1);
    chain.emplace_back([this](Request& inner) { return dispatch(inner); });
    for (const auto& layer : layers_)
        chain.emplace_back([&layer, &next = chain.back()](Request& inner) { return layer(inner, next); });
    // With layers A then B the chain is dispatch, A, B, and the call starts at B. A layer that
    // does not call `next` answers alone; it must not keep `next` for later, since the chain ends
    // with this call.
    return chain.back()(request);
}

std::vector<std::pair<std::string, std::string>> parse_form_query(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    const auto decode = [](std::string_view piece) {
        std::string spaced(piece);
        // Done before percent-decoding, so that `%2B` still gives a real plus: `a+b%2Bc` becomes
        // `a b+c`.
        std::ranges::replace(spaced, '+', ' ');
        return decode_utf8_lossy(percent_decode(spaced));
    };
    std::size_t start = 0;
    // The last piece sets `start` to one past the size, which ends the loop. Pieces are cut before
    // decoding, so an escaped `&` or `=` stays part of its text; `a=1&&b` gives (a, 1) and (b,
    // empty).
    while (start <= query.size()) {
        const auto amp = std::min(query.find('&', start), query.size());
        const auto piece = query.substr(start, amp - start);
        start = amp + 1;
        if (piece.empty()) continue;
        // Only the first `=` divides: `k=x=y` has the value `x=y`.
        const auto eq = piece.find('=');
        if (eq == std::string_view::npos) pairs.emplace_back(decode(piece), std::string());
        else pairs.emplace_back(decode(piece.substr(0, eq)), decode(piece.substr(eq + 1)));
    }
    return pairs;
}

std::optional<std::string> FormQuery::first(std::string_view key) const {
    for (const auto& [name, value] : pairs_)
        if (name == key) return value;
    return std::nullopt;
}

// Walks on after a hit, because a second pair with the same key is an error here, where first()
// takes the earlier value.
Result<std::optional<std::string>> FormQuery::optional(std::string_view key) const {
    std::optional<std::string> found;
    for (const auto& [name, value] : pairs_) {
        if (name != key) continue;
        if (found) return fail(fmt::format("duplicate field `{}`", key));
        found = value;
    }
    return found;
}

// Adds to optional() only the refusal of an absent key; a key present with an empty value passes.
Result<std::string> FormQuery::required(std::string_view key) const {
    auto found = optional(key);
    if (!found) return fail(found.error());
    if (!*found) return fail(fmt::format("missing field `{}`", key));
    return std::move(**found);
}

}  // namespace ruvo::core::http_server
