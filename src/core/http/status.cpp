/*
 * Finds the phrase of a status code by binary search in a fixed table and builds the status texts
 * from it. status_text and status_text_or_unknown differ only for a code the table lacks: the
 * first leaves the bare number, the second adds a placeholder. The two Response members here turn
 * a status into a Result and a header into a number.
 */
#include "core/http/status.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include <fmt/format.h>

#include "core/http/message.hpp"

namespace ruvo::core::http {
namespace {

// Sorted by code.
constexpr std::array<std::pair<int, std::string_view>, 62> phrases{{
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
}};

}  // namespace

std::string_view reason_phrase(int status) {
    // The search relies on the table's order, so an entry out of place could hide codes that are
    // listed. It stops at the first code not below `status`: 306 lands on 307, and the equality
    // test turns that into an empty phrase. 599 runs past the last entry, so the end is tested
    // before the entry is read.
    const auto* found = std::ranges::lower_bound(phrases, status, {}, &std::pair<int, std::string_view>::first);
    return (found != phrases.end() && found->first == status) ? found->second : std::string_view{};
}

std::string status_text(int status) {
    const auto phrase = reason_phrase(status);
    return phrase.empty() ? fmt::format("{}", status) : fmt::format("{} {}", status, phrase);
}

std::string status_text_or_unknown(int status) {
    const auto phrase = reason_phrase(status);
    return fmt::format("{} {}", status, phrase.empty() ? std::string_view("<unknown status code>") : phrase);
}

std::string with_status_phrase(std::string text, std::string_view prefix) {
    if (!text.starts_with(prefix)) return text;
    const std::string_view code = std::string_view(text).substr(prefix.size());
    int status = 0;
    const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), status);
    // from_chars alone would accept "-5" and would stop quietly after the digits of "50x", so the
    // sign is refused and the number must reach the end of the text. Three characters at most also
    // keep the value well inside an int.
    if (code.empty() || code.size() > 3 || code.front() == '-' || error != std::errc() || end != code.data() + code.size()) {
        return text;
    }
    return std::string(prefix) + status_text(status);
}

std::string status_for_url_text(int status, std::string_view url) {
    return fmt::format("HTTP {} for {}", status_text_or_unknown(status), url);
}

Result<void> Response::error_for_status() const {
    // Anything outside 2xx is a failure here, redirects included: 304 gives "304 Not Modified",
    // and the initial status 0 gives "0".
    if (is_success()) return {};
    return fail(status_text(status));
}

std::optional<std::uint64_t> Response::content_length() const {
    const auto text = headers.get("content-length");
    if (!text) return std::nullopt;
    std::uint64_t value = 0;
    // For an unsigned type from_chars takes no sign and skips no spaces, so "+5" and " 5" fail, as
    // does a value too large for 64 bits. "12, 12" stops at the comma and is refused by the end
    // test.
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

}  // namespace ruvo::core::http
