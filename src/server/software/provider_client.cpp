/*
 * Downloads from provider hosts, checking each address against the caller's allow-list before a
 * request goes to it. A text address becomes an HttpUrl in check_provider_url, and the sending
 * helpers take only that type, which keeps the check in front. One path sends a single GET; the
 * other asks with HEAD until an answer is no redirect and then sends the GET. The JSON functions
 * add a parse step to the single GET. Transport errors are turned into fixed texts for the user.
 */
#include "server/software/provider_client.hpp"

#include <algorithm>
#include <stop_token>

#include <fmt/format.h>

#include "core/json/json.hpp"

namespace ruvo::server::software {

namespace provider_detail {

using core::http::HttpClient;
using core::http::Response;

constexpr int max_redirect_heads = 4;

// What the transfer told of the answer before its body, kept apart from how the transfer ended.
struct HeadSeen {
    bool arrived = false;
    int status = 0;
};

bool is_redirect(int status) { return status >= 300 && status <= 399; }

// Tab and the visible ASCII range with the space; anything else is no usable target.
bool is_plain_header_value(std::string_view value) {
    return std::ranges::all_of(value, [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

// Failures are told apart by how far the answer came: no head means the provider was not reached,
// a good head with a failed transfer means an interruption, and a status outside 2xx is reported
// by its number.
Result<std::string> read_body(const HttpClient& client, const core::http::HttpUrl& url, std::uint64_t limit) {
    HeadSeen head;
    std::stop_source stop_reading;
    core::http::TransferOptions options;
    options.max_bytes = limit;
    options.too_large_text = std::string(download_too_large_text);
    options.hand_back_redirects = true;
    options.cancel = stop_reading.get_token();
    options.on_head = [&head, &stop_reading](const Response& response) {
        head = {.arrived = true, .status = response.status};
        // The body of a failed answer is never used: stop before it streams in.
        if (!response.is_success()) stop_reading.request_stop();
    };
    auto response = client.send(core::http::Request{.url = url.href}, options);
    // This test comes before the one on `response`, because stopping the transfer after a bad head
    // may itself make send fail. A 404 is thus reported with its number and not as an interrupted
    // download.
    if (head.arrived && !(head.status >= 200 && head.status <= 299)) return fail(provider_status_error(head.status));
    if (!response) {
        // The size limit is recognised by the text set in the options above, so the two must stay
        // the same constant.
        if (response.error() == download_too_large_text) return fail(response.error());
        return fail(std::string(head.arrived ? download_interrupted_text : provider_unreachable_text));
    }
    if (!response->is_success()) return fail(provider_status_error(response->status));
    return std::move(response->body);
}

Result<Response> send_head(const HttpClient& client, const core::http::HttpUrl& url) {
    core::http::TransferOptions options;
    // Redirects have to come back as answers; if the client followed them itself, the next host
    // would be contacted before its check against the allow-list.
    options.hand_back_redirects = true;
    auto response = client.send(core::http::Request{.method = "HEAD", .url = url.href}, options);
    if (!response) return fail(std::string(provider_unreachable_text));
    return response;
}

// A failed fetch keeps its own text, while a body that does not read as T gets one general text
// and the parser's detail is dropped.
template <class T>
Result<T> parse_metadata(const Result<std::string>& body) {
    if (!body) return fail(body.error());
    auto parsed = json::read_text<T>(*body);
    if (!parsed) return fail(std::string(provider_metadata_unreadable_text));
    return std::move(*parsed);
}

}  // namespace provider_detail

std::string provider_status_error(int status) { return fmt::format("Download provider returned an error: {}", status); }

std::string provider_host(std::string_view base_address) {
    auto url = core::http::parse_http_url(base_address);
    return url ? url->host : std::string();
}

Result<core::http::HttpUrl> check_provider_url(std::string_view address, AllowedHosts allowed) {
    auto parsed = core::http::parse_url(address);
    if (!parsed) return fail(std::string(invalid_download_address_text));
    const auto outside = [] { return fail(std::string(outside_provider_endpoints_text)); };
    // The scheme is judged before the http conversion, so a well-formed ftp address is reported as
    // outside the endpoints and not as invalid.
    if (parsed->scheme != "https") return outside();
    auto url = core::http::to_http_url(*parsed);
    if (!url) return fail(std::string(invalid_download_address_text));
    if (!url->username.empty() || !url->password.empty() || url->fragment || url->port != 443) return outside();
    // Whole names are compared: a subdomain of a listed host does not match, and an empty list
    // refuses every address.
    if (url->host.empty() || std::ranges::find(allowed, url->host) == allowed.end()) return outside();
    return url;
}

Result<core::http::HttpUrl> redirect_target(const core::http::Response& answer, const core::http::HttpUrl& current,
                                            AllowedHosts allowed) {
    const auto location = answer.headers.get("location");
    if (!location || !provider_detail::is_plain_header_value(*location)) {
        return fail(std::string(redirect_without_target_text));
    }
    auto resolved = core::http::resolve_url(current.href, *location);
    if (!resolved) return fail(std::string(invalid_redirect_text));
    return check_provider_url(*resolved, allowed);
}

Result<std::string> provider_get(const core::http::HttpClient& client, std::string_view address,
                                 AllowedHosts allowed, std::uint64_t limit) {
    auto url = check_provider_url(address, allowed);
    if (!url) return fail(url.error());
    return provider_detail::read_body(client, *url, limit);
}

Result<std::string> follow_download_redirects(const core::http::HttpClient& client, std::string_view address,
                                              AllowedHosts allowed, std::uint64_t limit) {
    auto current = check_provider_url(address, allowed);
    if (!current) return fail(current.error());
    // Three redirects and a final plain answer use up the four requests. A fourth redirect ends in
    // the error below even when its target passes the check.
    for (int heads = 0; heads < provider_detail::max_redirect_heads; ++heads) {
        auto answer = provider_detail::send_head(client, *current);
        if (!answer) return fail(answer.error());
        // An error status such as 404 also leads to the GET, which then reports the status it
        // receives itself.
        if (!provider_detail::is_redirect(answer->status)) return provider_detail::read_body(client, *current, limit);
        auto next = redirect_target(*answer, *current, allowed);
        if (!next) return fail(next.error());
        current = std::move(next);
    }
    return fail(std::string(too_many_redirects_text));
}

Result<nlohmann::ordered_json> fetch_provider_json(const core::http::HttpClient& client, std::string_view address,
                                                   AllowedHosts allowed) {
    return provider_detail::parse_metadata<nlohmann::ordered_json>(
        provider_get(client, address, allowed, provider_metadata_limit));
}

Result<std::vector<nlohmann::ordered_json>> fetch_provider_json_array(const core::http::HttpClient& client,
                                                                      std::string_view address,
                                                                      AllowedHosts allowed) {
    return provider_detail::parse_metadata<std::vector<nlohmann::ordered_json>>(
        provider_get(client, address, allowed, provider_metadata_limit));
}

}  // namespace ruvo::server::software
