/*
 * Reads the host part of a URL into a UrlHost and writes it back as text. parse_url_host picks the
 * route: brackets lead to the IPv6 parser, a non-special scheme to the opaque host, and the rest
 * is percent-decoded, mapped to ASCII, checked for forbidden characters and only then split into
 * IPv4 address or domain. That order matters, since decoding and mapping can bring forth both
 * digits and forbidden characters. The address parsers store plain numbers, so different spellings
 * of one address compare equal and serialise alike.
 */
#include "core/http/url_host.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <idn2.h>

#include "core/text/split.hpp"

namespace ruvo::core::http {
namespace url_host_detail {

// ipv4_number holds the value at this cap after each digit, so a part of any length cannot wrap
// around 64 bits. The highest limit parse_ipv4 tests against is 2^32, so a capped value is still
// refused there.
constexpr std::uint64_t number_cap = std::uint64_t{1} << 40;  // past every valid part

Result<UrlHost> invalid_host(std::string_view why) { return fail(fmt::format("Invalid URL: {}.", why)); }

// The -1 for other characters ends the digit loops of the IPv6 parser and makes ipv4_number refuse
// the part.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One part of an IPv4 address: decimal, octal after a leading 0, hexadecimal after 0x.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
    if (part.empty()) return std::nullopt;
    int radix = 10;
    // The size test keeps a lone "0" decimal. "0x" with nothing after it leaves an empty part, for
    // which the loop gives 0.
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        radix = 16;
        part.remove_prefix(2);
    } else if (part.size() >= 2 && part[0] == '0') {
        radix = 8;
        part.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (char c : part) {
        const int digit = hex_value(c);
        // Digits of every radix are read as hexadecimal first, so this test is what refuses "08"
        // as octal and "1a" as decimal.
        if (digit < 0 || digit >= radix) return std::nullopt;
        value = std::min(value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit), number_cap);
    }
    return value;
}

// A host whose last label is a number is an IPv4 address or nothing, never a domain.
bool ends_in_number(std::string_view domain) {
    auto parts = core::split_text(domain, '.');
    // One trailing dot is allowed: "1.2.3.4." is judged by its "4".
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    const auto last = parts.back();
    // All digits is enough, even where ipv4_number fails. "08" is no octal number, but it has to
    // reach parse_ipv4 and be refused there instead of passing as a domain.
    if (!last.empty() && std::ranges::all_of(last, is_digit)) return true;
    return ipv4_number(last).has_value();
}

Result<UrlHost> parse_ipv4(std::string_view text) {
    auto parts = core::split_text(text, '.');
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return invalid_host("an IPv4 address has more than four parts");
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto number = ipv4_number(part);
        if (!number) return invalid_host("a part of an IPv4 address is not a number");
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) return invalid_host("a part of an IPv4 address is above 255");
    }
    // The last part fills all the bytes that the parts before it leave over. "127.1" has two
    // parts, so the last may use 24 bits, and the sum is 127 << 24 plus 1, which is 127.0.0.1. A
    // single part may use all 32 bits. The check for more than four parts above keeps the shift
    // from going below 8.
    const std::uint64_t last_limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
    if (numbers.back() >= last_limit) return invalid_host("an IPv4 address is out of range");
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    return UrlHost{.kind = HostKind::ipv4, .ipv4 = static_cast<std::uint32_t>(address)};
}

// The dotted IPv4 tail of an IPv6 address, written into two pieces from `piece` on.
bool parse_ipv6_tail(std::string_view text, std::size_t& at, std::array<std::uint16_t, 8>& address, int& piece) {
    // The four numbers need two free pieces, so the tail can start at piece 6 at the latest.
    if (piece > 6) return false;
    int numbers_seen = 0;
    while (at < text.size()) {
        if (numbers_seen > 0) {
            if (text[at] != '.' || numbers_seen >= 4) return false;
            ++at;
        }
        if (at >= text.size() || !is_digit(text[at])) return false;
        // -1 means that no digit has been read yet, which lets "0" stand while "01" is refused at
        // its second digit.
        int value = -1;
        while (at < text.size() && is_digit(text[at])) {
            const int digit = text[at] - '0';
            if (value == 0) return false;  // no leading zeros
            value = value < 0 ? digit : value * 10 + digit;
            if (value > 255) return false;
            ++at;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + value);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
    }
    return numbers_seen == 4;
}

bool parse_ipv6_pieces(std::string_view text, std::array<std::uint16_t, 8>& address) {
    int piece = 0;
    // The index of the first piece after "::", or -1 while none was seen. A second "::" is refused
    // because the gap could then be split in more than one way.
    int compress = -1;
    std::size_t at = 0;
    if (!text.empty() && text[0] == ':') {
        if (text.size() < 2 || text[1] != ':') return false;
        at = 2;
        // An opening "::" counts as one zero piece, so the pieces after it are first stored from
        // index 1 on.
        compress = ++piece;
    }
    while (at < text.size()) {
        if (piece == 8) return false;
        if (text[at] == ':') {
            if (compress != -1) return false;
            ++at;
            compress = ++piece;
            continue;
        }
        int value = 0;
        int length = 0;
        while (length < 4 && at < text.size() && hex_value(text[at]) >= 0) {
            value = value * 16 + hex_value(text[at]);
            ++at;
            ++length;
        }
        if (at < text.size() && text[at] == '.') {
            if (length == 0) return false;
            // The digits before the dot were read as hexadecimal; stepping back lets the tail read
            // them again as decimal.
            at -= static_cast<std::size_t>(length);
            if (!parse_ipv6_tail(text, at, address, piece)) return false;
            break;
        }
        if (at < text.size() && text[at] == ':') {
            // A single colon must be followed by something, so "1:" fails, while in "1::" the
            // second colon is left for the next round.
            if (++at >= text.size()) return false;
        } else if (at < text.size()) {
            return false;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress != -1) {
        int swaps = piece - compress;
        for (int last = 7; last != 0 && swaps > 0; --last, --swaps) {
            std::swap(address[last], address[compress + swaps - 1]);
        }
        return true;
    }
    return piece == 8;
}

Result<UrlHost> parse_ipv6(std::string_view text) {
    UrlHost host{.kind = HostKind::ipv6};
    if (!parse_ipv6_pieces(text, host.ipv6)) return invalid_host("the IPv6 address is malformed");
    return host;
}

bool is_forbidden_host_char(unsigned char c) {
    // The length is given because the list starts with a NUL, at which a view built from the bare
    // literal would end.
    static constexpr std::string_view forbidden("\0\t\n\r #/:<>?@[\\]^|", 17);
    return forbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_forbidden_domain_char(unsigned char c) {
    // A '%' still there after decoding came from an incomplete escape or from "%25"; neither can
    // be part of a domain.
    return is_forbidden_host_char(c) || c < 0x20 || c == '%' || c == 0x7F;
}

std::string percent_decode_bytes(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must be there, otherwise the '%' stays as it is. The output is not decoded
        // again: "%2541" gives "%41".
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

struct IdnFree {
    void operator()(char* text) const { idn2_free(text); }
};

// UTS #46 processing, non-transitional; plain ASCII names only need lower-casing.
Result<std::string> domain_to_ascii(const std::string& domain) {
    const bool ascii = std::ranges::all_of(domain, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        std::string lower = domain;
        for (char& c : lower) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return lower;
    }
    char* mapped = nullptr;
    const int code = idn2_to_ascii_8z(domain.c_str(), &mapped, IDN2_NONTRANSITIONAL);
    // libidn2 allocates the result, so it is owned before the code is tested and freed on both
    // returns.
    std::unique_ptr<char, IdnFree> owned(mapped);
    if (code != IDN2_OK) return fail(fmt::format("Invalid URL: the host name is not valid ({}).", idn2_strerror(code)));
    return std::string(owned.get());
}

Result<UrlHost> parse_opaque_host(std::string_view input) {
    std::string encoded;
    for (char ch : input) {
        const auto c = static_cast<unsigned char>(ch);
        if (is_forbidden_host_char(c)) return invalid_host("the host holds a character that no host may hold");
        // '%' is neither forbidden nor encoded here, so escapes already in the host stay as they
        // are.
        if (c < 0x20 || c > 0x7E) {
            encoded += fmt::format("%{:02X}", c);
        } else {
            encoded += ch;
        }
    }
    // Members are initialised in the order written, so `encoded` is tested before it is moved
    // from.
    return UrlHost{.kind = encoded.empty() ? HostKind::empty : HostKind::opaque, .domain = std::move(encoded)};
}

}  // namespace url_host_detail

std::string ipv4_text(std::uint32_t address) {
    return fmt::format("{}.{}.{}.{}", address >> 24, (address >> 16) & 0xFF, (address >> 8) & 0xFF, address & 0xFF);
}

std::string ipv6_text(const std::array<std::uint16_t, 8>& address) {
    // The first longest run of two or more zero pieces becomes "::".
    int compress = -1;
    // Starting at 1 leaves a single zero piece written out as "0". The strict comparison below
    // keeps the first of two equally long runs.
    int best = 1;
    for (int start = 0; start < 8;) {
        int end = start;
        while (end < 8 && address[end] == 0) ++end;
        if (end - start > best) {
            best = end - start;
            compress = start;
        }
        // Goes on behind the run just measured, or one piece further when there was none.
        start = end == start ? start + 1 : end;
    }
    std::string text;
    bool skipping = false;
    for (int piece = 0; piece < 8; ++piece) {
        if (skipping && address[piece] == 0) continue;
        skipping = false;
        if (piece == compress) {
            // Past the first piece, the piece before has already written one colon, so one more
            // completes the "::".
            text += piece == 0 ? "::" : ":";
            skipping = true;
            continue;
        }
        text += fmt::format("{:x}", address[piece]);
        if (piece != 7) text += ':';
    }
    return text;
}

std::string UrlHost::serialize() const {
    switch (kind) {
        case HostKind::ipv4: return ipv4_text(ipv4);
        case HostKind::ipv6: return "[" + ipv6_text(ipv6) + "]";
        case HostKind::domain:
        case HostKind::opaque: return domain;
        case HostKind::empty: return {};
    }
    return {};
}

Result<UrlHost> parse_url_host(std::string_view input, bool special) {
    using namespace url_host_detail;
    if (input.starts_with('[')) {
        if (!input.ends_with(']') || input.size() < 2) return invalid_host("an IPv6 address lacks its closing bracket");
        return parse_ipv6(input.substr(1, input.size() - 2));
    }
    if (!special) return parse_opaque_host(input);
    auto ascii = domain_to_ascii(percent_decode_bytes(input));
    if (!ascii) return fail(ascii.error());
    if (ascii->empty()) return invalid_host("it names no host");
    // Checked after decoding and mapping, so that "a%2Fb" is refused for the '/' it decodes to.
    for (char c : *ascii) {
        if (is_forbidden_domain_char(static_cast<unsigned char>(c))) {
            return invalid_host("the host name holds a character that no host name may hold");
        }
    }
    if (ends_in_number(*ascii)) return parse_ipv4(*ascii);
    return UrlHost{.kind = HostKind::domain, .domain = std::move(*ascii)};
}

}  // namespace ruvo::core::http
