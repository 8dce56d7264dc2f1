/*
 * Narrows a parsed URL to its http or https form and resolves references to text. resolve_url
 * leaves the scheme unchecked, so its result can have any scheme until parse_http_url accepts it.
 */
#include "core/http/url.hpp"

#include <fmt/format.h>

namespace ruvo::core::http {

std::string HttpUrl::origin() const { return fmt::format("{}://{}:{}", scheme, host, port); }

Result<HttpUrl> parse_http_url(std::string_view url) {
    auto parsed = parse_url(url);
    if (!parsed) return fail(parsed.error());
    return to_http_url(*parsed);
}

Result<HttpUrl> to_http_url(const Url& parsed) {
    if (parsed.scheme != "http" && parsed.scheme != "https") {
        return fail(fmt::format("Unsupported URL scheme \"{}\": only http and https are allowed.", parsed.scheme));
    }
    const int default_port = parsed.scheme == "https" ? 443 : 80;
    // `host` is read without a test: parse_url gives http and https URLs one, and a Url filled by
    // hand must have it too. The parser drops a port equal to the default, which value_or puts
    // back.
    return HttpUrl{.scheme = parsed.scheme,
                   .host = parsed.host->serialize(),
                   .port = parsed.port.value_or(default_port),
                   .href = parsed.href(),
                   .username = parsed.username,
                   .password = parsed.password,
                   .fragment = parsed.fragment};
}

Result<std::string> resolve_url(std::string_view base, std::string_view reference) {
    auto parsed_base = parse_url(base);
    if (!parsed_base) return fail(parsed_base.error());
    auto resolved = parse_url(reference, &*parsed_base);
    if (!resolved) return fail(resolved.error());
    return resolved->href();
}

}  // namespace ruvo::core::http
