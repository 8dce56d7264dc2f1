/*
 * Parses a URL in one pass over its cleaned text and writes it back. parse_url splits off the
 * scheme, and parse_with_scheme or the base decides whether the rest is read as an authority, a
 * relative reference, a file URL or an opaque path. These routes meet in take_query_and_fragment
 * and, opaque paths aside, in append_path, which store the pieces already percent-encoded.
 * Url::href therefore only joins them and encodes nothing, so a Url filled by hand must hold
 * encoded pieces too.
 */
#include <algorithm>
#include <array>
#include <charconv>

#include <fmt/format.h>

#include "core/http/url.hpp"

namespace ruvo::core::http {
namespace url_parse_detail {

Result<Url> invalid(std::string_view why) { return fail(fmt::format("Invalid URL: {}.", why)); }

// Compares in lower case only; parse_url lowers the scheme before it gets here. "file" has no port
// and so needs its own test in is_special_scheme.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) { return default_port(scheme) || scheme == "file"; }

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit_char(char c) { return c >= '0' && c <= '9'; }

// Leading and trailing C0 controls and spaces go; tabs and line breaks go everywhere.
std::string clean_input(std::string_view input) {
    const auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
    while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
    std::string text;
    for (char c : input) {
        // Goes before any splitting, so a line break inside "ht\ntp:" cannot hide the scheme.
        if (c != '\t' && c != '\n' && c != '\r') text += c;
    }
    return text;
}

// The length of a leading "scheme:" without its colon, or none.
std::optional<std::size_t> scheme_length(std::string_view text) {
    if (text.empty() || !is_alpha(text[0])) return std::nullopt;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':') return i;
        // Any other character before the colon means there is no scheme: "a/b:c" is a relative
        // path. "localhost:80", though, reads as the scheme "localhost".
        if (!is_alpha(c) && !is_digit_char(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    return std::nullopt;
}

std::string ascii_lowered(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

enum class EncodeSet { c0, fragment, query, special_query, path, userinfo };

bool in_set(unsigned char c, EncodeSet set) {
    // Control characters and all bytes of non-ASCII text are encoded in every set. '%' is in none
    // of them, so an escape such as "%20" is kept and does not become "%2520".
    if (c < 0x20 || c > 0x7E) return true;
    const auto has = [c](std::string_view chars) { return chars.find(static_cast<char>(c)) != std::string_view::npos; };
    switch (set) {
        case EncodeSet::c0: return false;
        case EncodeSet::fragment: return has(" \"<>`");
        case EncodeSet::query: return has(" \"#<>");
        case EncodeSet::special_query: return has(" \"#<>'");
        case EncodeSet::path: return has(" \"#<>?^`{}");
        case EncodeSet::userinfo: return has(" \"#<>?^`{}/:;=@[\\]|");
    }
    return false;
}

std::string encode(std::string_view text, EncodeSet set) {
    std::string out;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (in_set(c, set)) {
            out += fmt::format("%{:02X}", c);
        } else {
            out += ch;
        }
    }
    return out;
}

bool is_slash(char c, bool special) { return c == '/' || (special && c == '\\'); }

// The encoded spellings count as dots too; otherwise "%2e%2e" would stay in the path as an
// ordinary segment.
bool is_single_dot(std::string_view segment) { return segment == "." || ascii_lowered(segment) == "%2e"; }

bool is_double_dot(std::string_view segment) {
    const auto lower = ascii_lowered(segment);
    return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// Appends the segments of `text` to the URL's path, folding "." and "..".
void append_path(Url& url, std::string_view text) {
    const bool special = url.special();
    std::size_t start = 0;
    for (;;) {
        std::size_t end = start;
        while (end < text.size() && !is_slash(text[end], special)) ++end;
        const auto segment = text.substr(start, end - start);
        const bool slash_follows = end < text.size();
        if (is_double_dot(segment)) {
            // At the root there is nothing left to remove, so ".." cannot climb above it.
            if (!url.path.empty()) url.path.pop_back();
            // A closing ".." or "." names a directory, and the empty segment keeps its final
            // slash: "a/b/.." gives the segments "a" and "", written "/a/".
            if (!slash_follows) url.path.emplace_back();
        } else if (is_single_dot(segment)) {
            if (!slash_follows) url.path.emplace_back();
        } else {
            url.path.push_back(encode(segment, EncodeSet::path));
        }
        if (!slash_follows) return;
        start = end + 1;
    }
}

// The query and fragment at the end of `rest`; what stands before them is answered.
std::string_view take_query_and_fragment(Url& url, std::string_view rest) {
    // The fragment has to go first, since a '?' after '#' belongs to it: "a?b#c?d" has the query
    // "b" and the fragment "c?d". A bare '#' or '?' leaves an empty value, which is not the same
    // as none.
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        url.fragment = encode(rest.substr(hash + 1), EncodeSet::fragment);
        rest = rest.substr(0, hash);
    }
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
        url.query = encode(rest.substr(question + 1), url.special() ? EncodeSet::special_query : EncodeSet::query);
        rest = rest.substr(0, question);
    }
    return rest;
}

// The path of a URL that starts a path of its own (after an authority, or from its root).
void parse_fresh_path(Url& url, std::string_view rest) {
    const auto path = take_query_and_fragment(url, rest);
    url.path.clear();
    if (path.empty() && !url.special()) return;
    // href writes a slash before each segment, so the leading one is not stored; kept, it would
    // add an empty segment.
    append_path(url, !path.empty() && is_slash(path[0], url.special()) ? path.substr(1) : path);
}

Result<std::optional<std::uint16_t>> parse_port(std::string_view text, std::string_view scheme) {
    if (text.empty()) return std::optional<std::uint16_t>{};
    if (!std::ranges::all_of(text, is_digit_char)) return fail(std::string("Invalid URL: the port is not a number."));
    // Leading zeros do not count towards the length, so "00080" is port 80. For "000" nothing is
    // left, from_chars leaves `value` untouched, and the port is 0.
    const auto digits = text.substr(std::min(text.find_first_not_of('0'), text.size()));
    unsigned value = 0;
    // Five digits at most keep the number inside `unsigned`, which is why the result of from_chars
    // needs no test.
    if (digits.size() > 5) return fail(std::string("Invalid URL: the port is above 65535."));
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (value > 65535) return fail(std::string("Invalid URL: the port is above 65535."));
    if (default_port(scheme) == value) return std::optional<std::uint16_t>{};
    return std::optional<std::uint16_t>(static_cast<std::uint16_t>(value));
}

// "user:pass@host:port" followed by the path, query and fragment.
Result<Url> parse_authority(Url url, std::string_view rest) {
    const bool special = url.special();
    std::size_t end = 0;
    while (end < rest.size() && rest[end] != '/' && rest[end] != '?' && rest[end] != '#' && !(special && rest[end] == '\\')) {
        ++end;
    }
    auto authority = rest.substr(0, end);
    rest = rest.substr(end);
    // The last '@' is the divider and earlier ones belong to the user part: "a@b@h" has the user
    // name "a%40b" and the host "h". Within that part the first colon divides, so a password may
    // hold more of them.
    const auto at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const auto userinfo = authority.substr(0, at);
        const auto colon = userinfo.find(':');
        url.username = encode(userinfo.substr(0, colon), EncodeSet::userinfo);
        if (colon != std::string_view::npos) url.password = encode(userinfo.substr(colon + 1), EncodeSet::userinfo);
        authority = authority.substr(at + 1);
    }
    std::size_t host_end = 0;
    // Colons inside brackets belong to an IPv6 address: "[::1]:80" is split after the bracket.
    for (bool bracket = false; host_end < authority.size(); ++host_end) {
        const char c = authority[host_end];
        if (c == '[') bracket = true;
        if (c == ']') bracket = false;
        if (c == ':' && !bracket) break;
    }
    const auto host_text = authority.substr(0, host_end);
    const bool has_port = host_end < authority.size();
    if (host_text.empty() && (special || at != std::string_view::npos || has_port)) return invalid("it names no host");
    auto host = parse_url_host(host_text, special);
    if (!host) return fail(host.error());
    url.host = std::move(*host);
    auto port = parse_port(has_port ? authority.substr(host_end + 1) : std::string_view(), url.scheme);
    if (!port) return fail(port.error());
    url.port = *port;
    parse_fresh_path(url, rest);
    return url;
}

// A reference without a scheme of its own, or with the base's special scheme.
Result<Url> parse_relative(std::string_view rest, const Url& base) {
    Url url{.scheme = base.scheme};
    const bool special = url.special();
    if (!rest.empty() && is_slash(rest[0], special)) {
        if (rest.size() > 1 && is_slash(rest[1], special)) {
            // Two slashes start a new authority, so nothing but the scheme is taken from the base.
            // Special schemes skip any further slashes as well.
            rest.remove_prefix(2);
            while (special && !rest.empty() && is_slash(rest[0], true)) rest.remove_prefix(1);
            return parse_authority(std::move(url), rest);
        }
        // One slash keeps the base's authority, credentials included, and replaces path, query and
        // fragment.
        url.username = base.username;
        url.password = base.password;
        url.host = base.host;
        url.port = base.port;
        parse_fresh_path(url, rest);
        return url;
    }
    url = base;
    // The base's fragment is never inherited, not even by an empty reference.
    url.fragment.reset();
    if (rest.empty()) return url;
    if (rest[0] != '?' && rest[0] != '#') {
        url.query.reset();
        // The last segment gives way to the reference: "c" against "/a/b" becomes "/a/c". A
        // reference starting with '?' or '#' leaves the path alone, and one starting with '#'
        // keeps the query too.
        if (!url.path.empty()) url.path.pop_back();
    } else if (rest[0] == '?') {
        url.query.reset();
    }
    const auto path = take_query_and_fragment(url, rest);
    if (!path.empty()) append_path(url, path);
    return url;
}

Result<Url> parse_file(std::string_view rest, const Url* base) {
    const bool file_base = base != nullptr && base->scheme == "file";
    if (rest.size() >= 2 && is_slash(rest[0], true) && is_slash(rest[1], true)) {
        rest.remove_prefix(2);
        std::size_t end = 0;
        while (end < rest.size() && std::string_view("/\\?#").find(rest[end]) == std::string_view::npos) ++end;
        Url url{.scheme = "file", .host = UrlHost{}};
        if (end > 0) {
            auto host = parse_url_host(rest.substr(0, end), true);
            if (!host) return fail(host.error());
            if (!(host->kind == HostKind::domain && host->domain == "localhost")) url.host = std::move(*host);
        }
        parse_fresh_path(url, rest.substr(end));
        return url;
    }
    // Also reached by "file:x" with a file base, which is then read relative to that base; without
    // one the path starts at the root.
    if (file_base) return parse_relative(rest, *base);
    Url url{.scheme = "file", .host = UrlHost{}};
    parse_fresh_path(url, rest);
    return url;
}

Result<Url> parse_opaque(Url url, std::string_view rest) {
    const auto path = take_query_and_fragment(url, rest);
    // Only control and non-ASCII bytes are encoded, so the quotes and inner spaces of a "data:"
    // URL stay as written.
    url.opaque_path = encode(path, EncodeSet::c0);
    return url;
}

Result<Url> parse_with_scheme(std::string scheme, std::string_view rest, const Url* base) {
    if (scheme == "file") return parse_file(rest, base);
    Url url{.scheme = std::move(scheme)};
    if (url.special()) {
        const bool same_as_base = base != nullptr && base->scheme == url.scheme;
        const bool two_slashes = rest.size() >= 2 && rest[0] == '/' && rest[1] == '/';
        if (same_as_base && !two_slashes) return parse_relative(rest, *base);
        while (!rest.empty() && is_slash(rest[0], true)) rest.remove_prefix(1);
        return parse_authority(std::move(url), rest);
    }
    if (rest.starts_with("//")) return parse_authority(std::move(url), rest.substr(2));
    if (rest.starts_with("/")) {
        parse_fresh_path(url, rest);
        return url;
    }
    return parse_opaque(std::move(url), rest);
}

}  // namespace url_parse_detail

bool Url::special() const { return url_parse_detail::is_special_scheme(scheme); }

std::string Url::href() const {
    std::string out = scheme + ":";
    if (host) {
        out += "//";
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty()) out += ":" + password;
            out += "@";
        }
        out += host->serialize();
        if (port) out += fmt::format(":{}", *port);
    } else if (!opaque_path && path.size() > 1 && path[0].empty()) {
        out += "/.";  // keeps "//" at the start of a host-less path from reading as an authority
    }
    if (opaque_path) {
        out += *opaque_path;
    } else {
        for (const auto& segment : path) out += "/" + segment;
    }
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

Result<Url> parse_url(std::string_view input, const Url* base) {
    using namespace url_parse_detail;
    // The parsers work on views into this string, so it has to outlive them. The Url they build
    // holds strings of its own.
    const auto text = clean_input(input);
    // A scheme of its own comes first, even when there is a base, so an absolute reference
    // replaces the base. The base is still passed on for forms such as "http:x".
    if (const auto length = scheme_length(text)) {
        return parse_with_scheme(ascii_lowered(std::string_view(text).substr(0, *length)),
                                 std::string_view(text).substr(*length + 1), base);
    }
    if (base == nullptr) return invalid("it is not an absolute URL");
    // An opaque path has no segments to resolve against, so only a reference that changes the
    // fragment is accepted.
    if (base->opaque_path) {
        if (!text.starts_with('#')) return invalid("it cannot be read against its base");
        Url url = *base;
        url.fragment = encode(std::string_view(text).substr(1), EncodeSet::fragment);
        return url;
    }
    if (base->scheme == "file") return parse_file(text, base);
    return parse_relative(text, *base);
}

}  // namespace ruvo::core::http
