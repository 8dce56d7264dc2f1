// The scalar tokens of TextReader: literals, numbers and strings (UTF-8 checked, escapes decoded).
#include <charconv>
#include <limits>

#include "core/json/text_reader.hpp"
#include "core/text/utf8.hpp"

namespace ruvo::json {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// For a number that does not fit a double: whether it is too large rather than too small,
// from the decimal position of its first significant digit and its exponent.
bool too_large(std::string_view number) {
    // The text has already passed scan_number(), so it is not empty and its digits, point and
    // exponent are in valid order.
    std::size_t i = number.front() == '-' ? 1 : 0;
    // Power of ten of the number written as 0.d times that power: 123 gives 3, 0.001 gives -2.
    long magnitude = 0;
    bool leading = true;
    for (; i < number.size() && is_digit(number[i]); ++i) {
        if (leading && number[i] == '0') continue;
        leading = false;
        ++magnitude;
    }
    if (i < number.size() && number[i] == '.') {
        for (++i; i < number.size() && is_digit(number[i]); ++i) {
            // Once a significant digit has been seen, later fraction digits cannot move its
            // position.
            if (!leading) continue;
            if (number[i] == '0') --magnitude;
            else leading = false;
        }
    }
    long exponent = 0;
    bool negative = false;
    if (i < number.size()) {  // the exponent marker
        ++i;
        if (number[i] == '+' || number[i] == '-') negative = number[i++] == '-';
        // The cap keeps an exponent with very many digits from overflowing long.
        for (; i < number.size(); ++i) exponent = std::min(exponent * 10 + (number[i] - '0'), 1000000L);
    }
    // The caller knows that the value does not fit, so the sign of the sum is enough: 1e400 gives
    // 1 + 400 and is too large, 0.001e-400 gives -2 - 400 and is too small.
    return magnitude + (negative ? -exponent : exponent) > 0;
}

}  // namespace

bool TextReader::literal(std::string_view word) {
    for (const char expected : word) {
        if (pos_ == text_.size()) return fail("EOF while parsing a value");
        // The byte is consumed before the comparison, so the error column names the mismatching
        // byte. What follows the word is not examined here; the next step over the text meets it.
        if (text_[pos_++] != expected) return fail("expected ident");
    }
    return true;
}

bool TextReader::read_bool(bool& out) {
    // Relies on kind() having seen `t` or `f`; the first byte picks the word and literal() checks
    // the rest.
    out = text_[pos_] == 't';
    return literal(out ? "true" : "false");
}

// Moves over one number by the JSON grammar without converting it, and sets `floating` when a
// fraction or exponent is present. The caller keeps the start offset to find the text again.
bool TextReader::scan_number(bool& floating) {
    const auto digit = [&] { return pos_ < text_.size() && is_digit(text_[pos_]); };
    const auto digits = [&] {
        while (digit()) ++pos_;
    };
    floating = false;
    if (text_[pos_] == '-') ++pos_;
    if (!digit()) {
        return pos_ == text_.size() ? fail("EOF while parsing a value") : fail_here("invalid number");
    }
    // A zero may not be followed by another digit: `0` and `0.5` pass, `01` fails.
    if (text_[pos_++] == '0') {
        if (digit()) return fail_here("invalid number");
    } else {
        digits();
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
        ++pos_;
        floating = true;
        if (!digit()) return fail_here("invalid number");
        digits();
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        ++pos_;
        floating = true;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
        if (!digit()) return fail_here("invalid number");
        digits();
    }
    return true;
}

bool TextReader::read_number(Number& out) {
    const std::size_t start = pos_;
    bool floating = false;
    if (!scan_number(floating)) return false;
    if (!floating) {
        const bool negative = text_[start] == '-';
        std::uint64_t value = 0;
        const char* first = text_.data() + start + (negative ? 1 : 0);
        // The scan left only digits here, so the conversion can fail only by exceeding 64 bits;
        // such a number goes on to read_floating().
        if (std::from_chars(first, text_.data() + pos_, value).ec == std::errc{}) {
            if (!negative || value == 0) {
                out.type = Number::Type::unsigned_integer;
                out.unsigned_value = value;
                return true;
            }
            // Allows a magnitude of exactly 2^63, the lowest std::int64_t. One more,
            // -9223372036854775809, becomes floating point.
            if (value <= std::uint64_t{1} << 63) {
                out.type = Number::Type::negative_integer;
                // Negates in unsigned arithmetic, which wraps: 5 becomes 2^64 - 5 and converts to
                // -5. Negating after the cast would overflow for 2^63.
                out.negative_value = static_cast<std::int64_t>(0 - value);
                return true;
            }
        }
    }
    return read_floating(start, out);
}

bool TextReader::read_floating(std::size_t start, Number& out) {
    const std::string_view written = text_.substr(start, pos_ - start);
    double value = 0.0;
    const auto result = std::from_chars(written.data(), written.data() + written.size(), value);
    // from_chars reports too large and too small alike and leaves `value` untouched, so
    // too_large() has to tell them apart.
    if (result.ec == std::errc::result_out_of_range) {
        if (too_large(written)) return fail("number out of range");
        // A number too small for a double becomes zero and keeps its sign: -1e-400 reads as -0.0.
        value = written.front() == '-' ? -0.0 : 0.0;
    }
    out.type = Number::Type::floating_point;
    out.floating_value = value;
    return true;
}

// Passes over printable ASCII other than `"` and `\`, and over well-formed UTF-8.
void TextReader::scan_plain() {
    // Stops without an error at a quote, backslash, control character, malformed sequence or the
    // end; the caller must look at the byte to learn which.
    while (pos_ < text_.size()) {
        const auto c = static_cast<unsigned char>(text_[pos_]);
        if (c < 0x80) {
            if (c < 0x20 || c == '"' || c == '\\') return;
            ++pos_;
        } else {
            const auto step = core::decode_utf8_step(text_.substr(pos_));
            if (!step.valid) return;
            pos_ += step.length;
        }
    }
}

bool TextReader::read_string(std::string& out) {
    ++pos_;
    out.clear();
    return continue_string(&out);
}

bool TextReader::read_key(std::string_view& key) {
    const std::size_t start = ++pos_;
    scan_plain();
    if (pos_ < text_.size() && text_[pos_] == '"') {
        // A key without escapes is returned as a view into the document, with no copy.
        key = text_.substr(start, pos_ - start);
        ++pos_;
        return true;
    }
    scratch_.assign(text_.substr(start, pos_ - start));
    if (!continue_string(&scratch_)) return false;
    key = scratch_;
    return true;
}

// Reads up to and including the closing quote, appending the decoded text to `out` if given.
bool TextReader::continue_string(std::string* out) {
    for (;;) {
        const std::size_t start = pos_;
        scan_plain();
        // Appends a whole plain run at once; the code below then handles the one byte that ended
        // it.
        if (out) out->append(text_.data() + start, pos_ - start);
        if (pos_ == text_.size()) return fail("EOF while parsing a string");
        const auto c = static_cast<unsigned char>(text_[pos_]);
        if (c == '"') {
            ++pos_;
            return true;
        }
        if (c != '\\') {
            // Consumes the offending byte first, so that fail() reports its column.
            ++pos_;
            return fail(c < 0x20 ? "control character (\\u0000-\\u001F) found while parsing a string"
                                 : "invalid UTF-8");
        }
        if (!escape(out)) return false;
    }
}

bool TextReader::escape(std::string* out) {
    // On entry the cursor is on the backslash; this moves it to the letter, which the switch
    // consumes.
    if (++pos_ == text_.size()) return fail("EOF while parsing a string");
    char decoded = 0;
    switch (text_[pos_++]) {
    case '"': decoded = '"'; break;
    case '\\': decoded = '\\'; break;
    case '/': decoded = '/'; break;
    case 'b': decoded = '\b'; break;
    case 'f': decoded = '\f'; break;
    case 'n': decoded = '\n'; break;
    case 'r': decoded = '\r'; break;
    case 't': decoded = '\t'; break;
    case 'u': return unicode_escape(out);
    default: return fail("invalid escape");
    }
    if (out) *out += decoded;
    return true;
}

bool TextReader::unicode_escape(std::string* out) {
    unsigned code = 0;
    if (!hex4(code)) return false;
    // A low surrogate is valid only as the second half of a pair, which is read below, so one met
    // here has no partner.
    if (code >= 0xDC00 && code <= 0xDFFF) return fail("invalid unicode code point");
    if (code >= 0xD800 && code <= 0xDBFF) {
        // Near the end of the text substr() returns fewer than two bytes, which simply compare
        // unequal.
        if (text_.substr(pos_, 2) != "\\u") return fail("lone leading surrogate in hex escape");
        pos_ += 2;
        unsigned low = 0;
        if (!hex4(low)) return false;
        if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape");
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    if (out) core::append_utf8(*out, static_cast<char32_t>(code));
    return true;
}

// Takes exactly four digits in either case, so the result is at most 0xFFFF; `00e9` gives 14 * 16
// + 9 = 233.
bool TextReader::hex4(unsigned& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos_ == text_.size()) return fail("EOF while parsing a string");
        const char c = text_[pos_++];
        unsigned digit = 0;
        if (is_digit(c)) digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else return fail("invalid escape");
        out = out * 16 + digit;
    }
    return true;
}

}  // namespace ruvo::json
