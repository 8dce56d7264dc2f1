/*
 * Splits an absolute URL into its parts and compares origins on the result. parse_url refuses
 * spaces and control characters, takes the scheme from the front, cuts the fragment and the query
 * from the back, and hands what stands between "//" and the next "/" to read_authority; the
 * remainder is the path. Scheme and host are lowered while parsing, which lets same_origin compare
 * them byte for byte. No percent-decoding takes place.
 */
#include "config/url.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "core/text/utf8.hpp"

namespace ruvo::config {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_scheme_char(char c) {
    return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool needs_host(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss";
}

std::optional<std::size_t> scheme_length(std::string_view text) {
    const auto colon = text.find(':');
    // A colon was found, so the text is not empty and its first character can be read.
    if (colon == std::string_view::npos || colon == 0 || !is_alpha(text[0])) return std::nullopt;
    if (!std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), is_scheme_char)) {
        return std::nullopt;
    }
    return colon;
}

Result<void> read_authority(std::string_view authority, ParsedUrl& url) {
    // User information is dropped from the host, though ParsedUrl::text still holds it. The last
    // "@" splits: "a@b@host" gives "host".
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority;
    std::string_view port;
    // A bracketed host has colons of its own, so the port is looked for after the "]":
    // "[::1]:8080" gives the host "[::1]", brackets kept, and port 8080.
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return fail("unclosed \"[\" in the host");
        host = authority.substr(0, close + 1);
        const auto rest = authority.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':')) return fail("unexpected text after the host");
        if (!rest.empty()) port = rest.substr(1);
    } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    url.host = core::to_lower_ascii(host);
    // A colon with nothing after it leaves the port unset, as if it were absent. The value is read
    // into a wider type so that 65536 is refused instead of wrapping to 0.
    if (!port.empty()) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (error != std::errc{} || end != port.data() + port.size() || value > 65535) {
            return fail(fmt::format("invalid port `{}`", port));
        }
        url.port = static_cast<std::uint16_t>(value);
    }
    return {};
}

}  // namespace

Result<ParsedUrl> parse_url(std::string_view text) {
    const auto invalid = [&](std::string_view why) {
        return fail(fmt::format("`{}` is not a URL: {}", text, why));
    };
    if (std::ranges::any_of(text, [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; })) {
        return invalid("it holds a space or a control character");
    }
    const auto colon = scheme_length(text);
    if (!colon) return invalid("it has no scheme");
    ParsedUrl url;
    url.text = std::string(text);
    url.scheme = core::to_lower_ascii(text.substr(0, *colon));
    auto rest = text.substr(*colon + 1);
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        url.fragment = rest.substr(hash + 1);
        rest = rest.substr(0, hash);
    }
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
        url.query = rest.substr(question + 1);
        rest = rest.substr(0, question);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        if (auto read = read_authority(rest.substr(0, slash), url); !read) return invalid(read.error());
        url.has_authority = true;
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    }
    // Also catches "http:page", which has a scheme but no "//" and so never reaches
    // read_authority.
    if (needs_host(url.scheme) && url.host.empty()) return invalid("it has no host");
    url.path = std::string(rest);
    return url;
}

std::optional<std::uint16_t> effective_port(const ParsedUrl& url) {
    if (url.port) return url.port;
    if (url.scheme == "http" || url.scheme == "ws") return 80;
    if (url.scheme == "https" || url.scheme == "wss") return 443;
    return std::nullopt;
}

bool same_origin(const ParsedUrl& a, const ParsedUrl& b) {
    return a.has_authority && b.has_authority && a.scheme == b.scheme && a.host == b.host &&
           effective_port(a) == effective_port(b);
}

std::string origin_text(const ParsedUrl& url) {
    auto text = fmt::format("{}://{}", url.scheme, url.host);
    if (url.port) text += fmt::format(":{}", *url.port);
    return text;
}

}  // namespace ruvo::config
