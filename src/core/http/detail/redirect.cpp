/*
 * Decides whether a response is a redirect to follow and builds the request for the next hop; it
 * sends nothing itself. The caller must ask is_followable_redirect first, because
 * redirected_request dereferences the Location header without checking for it. The new request
 * starts as a copy of the previous one, then loses its body if the status turns it into a GET, and
 * its credentials if the origin changes.
 */
#include "core/http/detail/redirect.hpp"

#include <array>
#include <string_view>

#include "core/http/url.hpp"

namespace ruvo::core::http::detail {
namespace {

bool contains_ignoring_case(std::string_view text, std::string_view part) {
    // Adding on the left keeps the unsigned sizes from wrapping: a text shorter than the part
    // gives no rounds at all.
    for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
        if (iequals(text.substr(at, part.size()), part)) return true;
    }
    return false;
}

// libcurl itself would only drop Authorization and Cookie; API keys and tokens travel in headers
// of their own names.
bool is_credential_header(std::string_view name) {
    static constexpr std::array exact{"authorization", "proxy-authorization", "cookie"};
    // Matched anywhere in the name, so "X-Auth-Token" is dropped, and so is "X-Author".
    static constexpr std::array parts{"api-key", "apikey", "token", "secret", "password", "auth"};
    for (std::string_view candidate : exact) {
        if (iequals(name, candidate)) return true;
    }
    for (std::string_view part : parts) {
        if (contains_ignoring_case(name, part)) return true;
    }
    return false;
}

void drop_credentials(Headers& headers) {
    Headers kept;
    for (const auto& [name, value] : headers) {
        if (!is_credential_header(name)) kept.add(name, value);
    }
    headers = std::move(kept);
}

// 303 turns everything but HEAD into a GET; 301 and 302 turn a POST into a GET, as browsers do.
bool becomes_get(int status, std::string_view method) {
    if (status == 303) return method != "HEAD" && method != "GET";
    return (status == 301 || status == 302) && method == "POST";
}

}  // namespace

bool is_followable_redirect(const Response& response) {
    const int s = response.status;
    const bool redirect = s == 301 || s == 302 || s == 303 || s == 307 || s == 308;
    return redirect && response.headers.contains("location");
}

Result<Request> redirected_request(const Request& previous, const Response& response) {
    auto next_url = resolve_url(previous.url, *response.headers.get("location"));
    if (!next_url) return fail("Could not follow a redirect: " + next_url.error());
    auto from = parse_http_url(previous.url);
    auto to = parse_http_url(*next_url);
    if (!from) return fail(from.error());
    if (!to) return fail("Could not follow a redirect: " + to.error());
    if (from->scheme == "https" && to->scheme == "http") {
        return fail(std::string("Refused a redirect from https to plain http."));
    }
    Request next = previous;
    next.url = std::move(*next_url);
    if (becomes_get(response.status, previous.method)) {
        next.method = "GET";
        // The headers that describe the body go with it. A 307 or 308 skips this block and repeats
        // method and body unchanged.
        next.body.clear();
        next.headers.remove("content-type");
        next.headers.remove("content-length");
    }
    // Later hops are built from this result, so credentials dropped here do not come back if a
    // further redirect returns to the first origin.
    if (from->origin() != to->origin()) drop_credentials(next.headers);
    return next;
}

}  // namespace ruvo::core::http::detail
