#include "core/http/url.hpp"

#include <charconv>
#include <memory>

#include <curl/curl.h>
#include <fmt/format.h>

namespace ruvo::core::http {
namespace {

struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlFree>;

std::string invalid_url_text(CURLUcode code) {
    return fmt::format("Invalid URL: {}.", curl_url_strerror(code));
}

// Parses with every scheme allowed, so that the scheme check below words its own error.
Result<UrlHandle> parse(UrlHandle handle, std::string_view url) {
    if (!handle) throw std::bad_alloc();
    const std::string text(url);
    const auto code = curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (code != CURLUE_OK) return fail(invalid_url_text(code));
    return handle;
}

Result<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
    char* value = nullptr;
    const auto code = curl_url_get(url, which, &value, flags);
    if (code != CURLUE_OK) return fail(invalid_url_text(code));
    std::string text(value);
    curl_free(value);
    return text;
}

std::string ascii_lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

std::string HttpUrl::origin() const { return fmt::format("{}://{}:{}", scheme, host, port); }

Result<HttpUrl> parse_http_url(std::string_view url) {
    auto handle = parse(UrlHandle(curl_url()), url);
    if (!handle) return fail(handle.error());
    auto scheme = part(handle->get(), CURLUPART_SCHEME);
    if (!scheme) return fail(scheme.error());
    HttpUrl parsed{.scheme = ascii_lower(*scheme)};
    if (parsed.scheme != "http" && parsed.scheme != "https") {
        return fail(fmt::format("Unsupported URL scheme \"{}\": only http and https are allowed.", parsed.scheme));
    }
    auto host = part(handle->get(), CURLUPART_HOST);
    auto port = part(handle->get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!host) return fail(host.error());
    if (!port) return fail(port.error());
    if (host->empty()) return fail(std::string("Invalid URL: it names no host."));
    parsed.host = ascii_lower(*host);
    std::from_chars(port->data(), port->data() + port->size(), parsed.port);
    return parsed;
}

Result<std::string> resolve_url(std::string_view base, std::string_view reference) {
    auto handle = parse(UrlHandle(curl_url()), base);
    if (!handle) return fail(handle.error());
    auto resolved = parse(std::move(*handle), reference);
    if (!resolved) return fail(resolved.error());
    return part(resolved->get(), CURLUPART_URL);
}

}  // namespace ruvo::core::http
