// URL and percent parsing, and the address checks built on them. A URL serialises to text that
// parses to the same URL; an address that passes a check passes it again after serialisation
// and re-parsing (what the HTTP client does before it fetches), naming the same host.

#include "core/http/url.hpp"
#include "core/text/percent.hpp"
#include "fuzz_support.hpp"
#include "skins/skin_url.hpp"
#include "versions/catalogue/artwork_url.hpp"

namespace http = ruvo::core::http;
using ruvo::fuzz::require;

namespace {

// The second parse gets no base even when the first had one: the text of a resolved URL must stand
// alone. Scheme, host and port are compared as well, since equal text alone would not show that
// the first parse held the same values.
void check_serialisation(std::string_view input, const http::Url* base) {
    auto url = http::parse_url(input, base);
    if (!url) return;
    const std::string href = url->href();
    auto again = http::parse_url(href);
    require(again.has_value(), "a serialised URL parses", href);
    require(again->href() == href, "serialisation is stable", href + " became " + again->href());
    require(again->host == url->host && again->port == url->port && again->scheme == url->scheme,
            "re-parsing keeps scheme, host and port", href);
}

void check_http(std::string_view input) {
    auto url = http::parse_http_url(input);
    if (!url) return;
    auto again = http::parse_http_url(url->href);
    require(again.has_value(), "a sent address parses", url->href);
    // The origin is compared beside the text, so an address that looks unchanged may not lead to
    // another server.
    require(again->href == url->href && again->origin() == url->origin(), "the sent address keeps its origin",
            url->href);
}

void check_skin_address(std::string_view input) {
    auto url = ruvo::skins::validate_skin_url(input);
    if (!url) return;
    require(url->host.has_value() && !ruvo::skins::is_refused_skin_host(*url->host), "skin host allowed",
            url->href());
    // The validated text takes two ways: again through the skin check and through the HTTP parser.
    // Both must name the host that was allowed, or the check would have judged a different host
    // from the one contacted.
    auto again = ruvo::skins::validate_skin_url(url->href());
    require(again.has_value() && again->host == url->host, "skin address passes again", url->href());
    auto fetched = http::parse_http_url(url->href());
    require(fetched.has_value() && fetched->host == url->host->serialize(), "the skin host is the one fetched",
            url->href());
}

void check_artwork_address(std::string_view input) {
    auto artwork = ruvo::versions::validate_artwork_url(input);
    if (!artwork) return;
    auto fetched = http::parse_http_url(artwork->text);
    require(fetched.has_value(), "the artwork address is fetchable", artwork->text);
    // What is checked again is the HTTP parser's own text, not the artwork's, since that parser
    // may have rewritten it.
    auto again = ruvo::versions::validate_artwork_url(fetched->href);
    require(again.has_value() && again->host == artwork->host, "artwork address passes again", fetched->href);
}

// A slash is escaped or kept depending on the flag, and decoding must give the input back either
// way. The percent sign itself has to be escaped: "%41" must become "%2541", because left as it is
// it would decode to "A".
void check_percent(std::string_view input) {
    for (const bool keep_slash : {false, true}) {
        const std::string encoded = ruvo::core::percent_encode(input, keep_slash);
        for (const char c : encoded) {
            const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                               c == '.' || c == '_' || c == '~' || c == '%' || (keep_slash && c == '/');
            require(plain, "encoding leaves only unreserved characters", encoded);
        }
        require(ruvo::core::percent_decode(encoded) == input, "decode undoes encode", encoded);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = ruvo::fuzz::as_text(data, size);
    // Parsed once and kept for all inputs. It has user, port, path, query and fragment, so a
    // relative input can inherit or replace each; "../x" gives the path /a/x.
    static const auto base = http::parse_url("https://user:pw@files.example:8443/a/b/c?q=1#f");
    check_serialisation(text, nullptr);
    // The base is dereferenced without a test, so the fixed address above must stay one that
    // parses.
    check_serialisation(text, &*base);
    check_http(text);
    check_skin_address(text);
    check_artwork_address(text);
    check_percent(text);
    return 0;
}
