/*
 * Walks UTF-8 text one decoding step at a time. decode_utf8_step judges a single sequence, and
 * for_each_step repeats it, handing each step and its bytes to a visitor until the visitor returns
 * false. Trimming and truncating add up the lengths of those pieces, so they cut only between
 * steps and return views into the caller's text. Case mapping and debug quoting first repair their
 * input with decode_utf8_lossy and then work on well-formed text.
 */
#include "core/text/utf8.hpp"

#include <unicode/ucasemap.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include <fmt/format.h>
#include <stdexcept>

namespace ruvo::core {
namespace {

constexpr char32_t replacement_character = U'\uFFFD';

// The well-formed byte sequences of the Unicode standard (its table 3-7): the lead byte sets how
// many continuation bytes follow and narrows the range of the first one.
struct LeadByte {
    std::size_t continuations;
    // The payload bits of the lead byte, which become the top bits of the scalar value.
    char32_t bits;
    unsigned char first_low;
    unsigned char first_high;
};

// Gives nothing for bytes that cannot start a multi-byte sequence: stray continuations 80 to BF,
// C0 and C1 (only overlong forms), and F5 upwards. E0 and ED must be tested before the general E1
// to EF range or kept out of it, because their first continuation is restricted.
std::optional<LeadByte> read_lead_byte(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) return LeadByte{1, b & 0x1Fu, 0x80, 0xBF};
    if (b == 0xE0) return LeadByte{2, b & 0x0Fu, 0xA0, 0xBF};
    if (b == 0xED) return LeadByte{2, b & 0x0Fu, 0x80, 0x9F};  // no surrogates
    if (b >= 0xE1 && b <= 0xEF) return LeadByte{2, b & 0x0Fu, 0x80, 0xBF};
    if (b == 0xF0) return LeadByte{3, b & 0x07u, 0x90, 0xBF};
    if (b == 0xF4) return LeadByte{3, b & 0x07u, 0x80, 0x8F};  // nothing above U+10FFFF
    if (b >= 0xF1 && b <= 0xF3) return LeadByte{3, b & 0x07u, 0x80, 0xBF};
    return std::nullopt;
}

// Ends because decode_utf8_step consumes at least one byte, even for ill-formed input. Empty input
// never reaches the visitor.
template <class Visit>
void for_each_step(std::string_view bytes, Visit visit) {
    while (!bytes.empty()) {
        const auto step = decode_utf8_step(bytes);
        if (!visit(step, bytes.substr(0, step.length))) return;
        bytes.remove_prefix(step.length);
    }
}

}  // namespace

Utf8Step decode_utf8_step(std::string_view bytes) {
    // Reads bytes[0] unchecked, hence the rule that the input is not empty.
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    if (b0 < 0x80) return {b0, 1, true};
    const auto lead = read_lead_byte(b0);
    if (!lead) return {replacement_character, 1, false};
    char32_t value = lead->bits;
    unsigned char low = lead->first_low;
    unsigned char high = lead->first_high;
    std::size_t i = 1;
    // Each continuation adds six bits: E2 82 AC starts with 2, becomes 0x82, then 0x20AC. On
    // failure i counts only the bytes accepted so far, so E2 82 41 reports length 2 and the 41 is
    // decoded afresh in the next step.
    for (; i <= lead->continuations; ++i) {
        if (i >= bytes.size()) return {replacement_character, i, false};
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < low || b > high) return {replacement_character, i, false};
        value = (value << 6) | (b & 0x3Fu);
        // The narrowed range applies to the first continuation only; later ones may be anything
        // from 80 to BF.
        low = 0x80;
        high = 0xBF;
    }
    return {value, i, true};
}

std::optional<std::u32string> decode_utf8(std::string_view bytes) {
    std::u32string out;
    bool valid = true;
    for_each_step(bytes, [&](const Utf8Step& step, std::string_view) {
        // Returning the flag stops the walk at the first ill-formed step, so valid still holds
        // that failure afterwards. Empty input stays valid and gives an empty string, not nullopt.
        valid = step.valid;
        if (valid) out.push_back(step.value);
        return valid;
    });
    if (!valid) return std::nullopt;
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    // Records are nearly all ASCII: eight such bytes at a time, then step by step from the first
    // other byte (an ASCII byte always ends a sequence, so the steps start on a boundary).
    std::size_t ascii = 0;
    for (std::uint64_t word = 0; ascii + 8 <= bytes.size(); ascii += 8) {
        // memcpy reads the eight bytes without needing them aligned. The mask tests the top bit of
        // each byte, so the byte order of the machine does not matter.
        std::memcpy(&word, bytes.data() + ascii, 8);
        if ((word & 0x8080808080808080ULL) != 0) break;
    }
    // The block that stopped the loop, or a tail under eight bytes, is not skipped and goes
    // through the steps below.
    bytes.remove_prefix(ascii);
    bool valid = true;
    for_each_step(bytes, [&](const Utf8Step& step, std::string_view) { return valid = step.valid; });
    return valid;
}

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for_each_step(bytes, [&](const Utf8Step& step, std::string_view piece) {
        if (step.valid) out.append(piece);
        else append_utf8(out, replacement_character);
        return true;
    });
    return out;
}

// Picks the shortest form by range: U+00E9 is below 0x800 and becomes C3 A9. The scalar is not
// checked, so the caller must not pass a surrogate or a value above U+10FFFF.
void append_utf8(std::string& out, char32_t scalar) {
    const auto put = [&](char32_t bits) { out.push_back(static_cast<char>(bits)); };
    if (scalar < 0x80) {
        put(scalar);
    } else if (scalar < 0x800) {
        put(0xC0 | (scalar >> 6));
        put(0x80 | (scalar & 0x3F));
    } else if (scalar < 0x10000) {
        put(0xE0 | (scalar >> 12));
        put(0x80 | ((scalar >> 6) & 0x3F));
        put(0x80 | (scalar & 0x3F));
    } else {
        put(0xF0 | (scalar >> 18));
        put(0x80 | ((scalar >> 12) & 0x3F));
        put(0x80 | ((scalar >> 6) & 0x3F));
        put(0x80 | (scalar & 0x3F));
    }
}

bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = 0;  // one past the last byte that is not white space
    bool leading = true;
    std::size_t offset = 0;
    for_each_step(text, [&](const Utf8Step& step, std::string_view piece) {
        // An ill-formed step is never white space, so trimming stops at it and keeps its bytes.
        const bool space = step.valid && is_unicode_white_space(step.value);
        // begin moves on only until the first other character, while end follows every such
        // character. For " a b " begin is 1 and end is 4, which keeps the inner space.
        if (leading && space) begin = offset + piece.size();
        if (!space) {
            leading = false;
            end = offset + piece.size();
        }
        offset += piece.size();
        return true;
    });
    // Reached for empty or all-white text: an empty view at the end of text.
    if (leading) return text.substr(text.size(), 0);
    return text.substr(begin, end - begin);
}

std::size_t count_scalar_values(std::string_view text) {
    std::size_t count = 0;
    for_each_step(text, [&](const Utf8Step&, std::string_view) {
        ++count;
        return true;
    });
    return count;
}

std::string_view truncate_scalar_values(std::string_view text, std::size_t count) {
    std::size_t length = 0;
    for_each_step(text, [&](const Utf8Step&, std::string_view piece) {
        // Tested before the piece is added, so a count of 0 gives an empty view and a count beyond
        // the text gives all of it.
        if (count == 0) return false;
        --count;
        length += piece.size();
        return true;
    });
    return text.substr(0, length);
}

std::string_view truncate_utf8_bytes(std::string_view text, std::size_t max_bytes) {
    std::size_t length = 0;
    for_each_step(text, [&](const Utf8Step&, std::string_view piece) {
        // A character that would cross the limit is left out whole: a two-byte character with
        // max_bytes 1 gives an empty view.
        if (length + piece.size() > max_bytes) return false;
        length += piece.size();
        return true;
    });
    return text.substr(0, length);
}

namespace {

using CaseMapping = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

// Runs one ICU mapping over repaired text. The empty locale name selects the root locale, so the
// result does not depend on the user's language settings.
std::string map_case(std::string_view text, CaseMapping mapping) {
    const std::string source = decode_utf8_lossy(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status),
                                                             &ucasemap_close);
    if (U_FAILURE(status)) throw std::runtime_error("ICU case mapping is unavailable");
    std::string out(source.size(), '\0');
    // The first try assumes that the result is as long as the source. If it is longer, ICU reports
    // an overflow and the full length needed, out grows to that, and the second try fits. The
    // status is reset each time because ICU functions do nothing when handed a failure.
    for (int attempt = 0; attempt < 2; ++attempt) {
        status = U_ZERO_ERROR;
        const int32_t length = mapping(map.get(), out.data(), static_cast<int32_t>(out.size()), source.data(),
                                       static_cast<int32_t>(source.size()), &status);
        out.resize(static_cast<std::size_t>(length));
        if (status != U_BUFFER_OVERFLOW_ERROR) break;
    }
    // A result that fills out exactly leaves only a missing-terminator warning, which U_FAILURE
    // does not count.
    if (U_FAILURE(status)) throw std::runtime_error("ICU could not change the case of a text");
    return out;
}

}  // namespace

std::string to_lower_unicode(std::string_view text) { return map_case(text, &ucasemap_utf8ToLower); }

std::string to_upper_unicode(std::string_view text) { return map_case(text, &ucasemap_utf8ToUpper); }

std::string debug_quoted(std::string_view text) {
    const std::string source = decode_utf8_lossy(text);
    std::string out = "\"";
    for (std::size_t at = 0; at < source.size();) {
        const auto step = decode_utf8_step(std::string_view(source).substr(at));
        const char32_t c = step.value;
        switch (c) {
        case U'"': out += "\\\""; break;
        case U'\\': out += "\\\\"; break;
        case U'\n': out += "\\n"; break;
        case U'\r': out += "\\r"; break;
        case U'\t': out += "\\t"; break;
        case U'\0': out += "\\0"; break;
        default:
            if (c < 0x20 || (c >= 0x7F && c < 0xA0)) out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
            else out.append(source, at, step.length);
        }
        at += step.length;
    }
    out += '"';
    return out;
}

std::string debug_option(const std::optional<std::string>& text) {
    return text ? "Some(" + debug_quoted(*text) + ")" : std::string("None");
}

// Safe on UTF-8 without decoding, since the bytes of multi-byte characters are all 0x80 or above.
std::string to_lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace ruvo::core
