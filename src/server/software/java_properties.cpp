/*
 * Parses Java properties text into a map. LogicalLines skips blank lines and comments and joins
 * continued lines, parse_java_properties splits each joined line into key and value, and unescape
 * then decodes both halves. The split has to come before the decoding, since an escaped separator
 * belongs to the key and could not be told from a real one afterwards.
 */
#include "server/software/java_properties.hpp"

#include <optional>

#include "core/text/utf8.hpp"

namespace ruvo::server::software {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\f'; }

// One logical line: physical lines joined where one ends in an odd number of backslashes, the
// next one's leading blanks dropped.
class LogicalLines {
public:
    // Holds a view only, so the text must outlive this object.
    explicit LogicalLines(std::string_view text) : text_(text) {}

    std::optional<std::string> next() {
        while (at_ < text_.size()) {
            skip_blanks();
            if (at_ >= text_.size()) break;
            const char first = text_[at_];
            if (first == '\n' || first == '\r') {
                ++at_;
                continue;
            }
            // A comment ends at its line end even after a backslash; continuation applies only to
            // lines that read_joined reads.
            if (first == '#' || first == '!') {
                skip_to_line_end();
                continue;
            }
            return read_joined();
        }
        return std::nullopt;
    }

private:
    void skip_blanks() {
        while (at_ < text_.size() && is_blank(text_[at_])) ++at_;
    }
    void skip_to_line_end() {
        while (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != '\r') ++at_;
    }
    // Takes "\r\n" as one line end, and a lone "\r" or "\n" as well.
    void skip_line_end() {
        if (at_ < text_.size() && text_[at_] == '\r') ++at_;
        if (at_ < text_.size() && text_[at_] == '\n') ++at_;
    }
    std::string read_joined() {
        std::string line;
        while (true) {
            const std::size_t begin = at_;
            skip_to_line_end();
            std::string_view piece = text_.substr(begin, at_ - begin);
            // Backslashes pair up from the end: two are one escaped backslash and the line is
            // over, while with three the last one continues the line and the other two stay for
            // unescape.
            std::size_t slashes = 0;
            while (slashes < piece.size() && piece[piece.size() - 1 - slashes] == '\\') ++slashes;
            skip_line_end();
            if (slashes % 2 == 0 || at_ >= text_.size()) {
                line.append(piece);
                return line;
            }
            line.append(piece.substr(0, piece.size() - 1));
            skip_blanks();
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// Returns 16 for anything but a hex digit, which the caller's `digit < 16` test turns down.
unsigned hex_value(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return 16;
}

// The escapes of a key or value; "\uXXXX" pairs of surrogates are joined.
std::string unescape(std::string_view raw) {
    std::string out;
    char16_t high = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c != '\\' || i + 1 >= raw.size()) {
            out += c;
            continue;
        }
        c = raw[++i];
        if (c == 'u') {
            unsigned unit = 0;
            // `i` stands on the "u", so the four digits are i + 1 to i + 4 and the last must still
            // lie inside the text.
            bool valid = i + 4 < raw.size();
            for (std::size_t k = 1; valid && k <= 4; ++k) {
                const unsigned digit = hex_value(raw[i + k]);
                valid = digit < 16;
                unit = unit * 16 + digit;
            }
            // Java refuses the whole file here; a literal "u" keeps the rest readable.
            if (!valid) {
                out += 'u';
                continue;
            }
            i += 4;
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                // Nothing is written yet: the first half of a pair waits for the second, as UTF-8
                // has no form for a half.
                high = static_cast<char16_t>(unit);
                continue;
            }
            if (unit >= 0xDC00 && unit <= 0xDFFF && high) {
                core::append_utf8(out, 0x10000 + ((char32_t(high) - 0xD800) << 10) + (unit - 0xDC00));
                high = 0;
                continue;
            }
            // A second half with no first half before it becomes the replacement character.
            core::append_utf8(out, unit >= 0xD800 && unit <= 0xDFFF ? U'\uFFFD' : char32_t(unit));
            continue;
        }
        switch (c) {
            case 't': out += '\t'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 'f': out += '\f'; break;
            // Any other escaped character stands for itself, so "\:" gives ":" and a doubled
            // backslash gives one.
            default: out += c; break;
        }
    }
    return out;
}

}  // namespace

std::map<std::string, std::string> parse_java_properties(std::string_view text) {
    std::map<std::string, std::string> properties;
    LogicalLines lines(text);
    while (auto line = lines.next()) {
        const std::string_view raw = *line;
        std::size_t key_end = 0;
        bool escaped = false;
        for (; key_end < raw.size(); ++key_end) {
            const char c = raw[key_end];
            // The character after a backslash never ends the key: "a\:b = c" gives the key "a:b"
            // and the value "c".
            if (escaped) {
                escaped = false;
                continue;
            }
            if (c == '\\') escaped = true;
            else if (c == '=' || c == ':' || is_blank(c)) break;
        }
        std::size_t value_begin = key_end;
        while (value_begin < raw.size() && is_blank(raw[value_begin])) ++value_begin;
        // At most one "=" or ":" is skipped, so "a==b" has the value "=b"; "a b", with blanks
        // alone between, has the value "b".
        if (value_begin < raw.size() && (raw[value_begin] == '=' || raw[value_begin] == ':')) ++value_begin;
        while (value_begin < raw.size() && is_blank(raw[value_begin])) ++value_begin;
        properties[unescape(raw.substr(0, key_end))] = unescape(raw.substr(value_begin));
    }
    return properties;
}

}  // namespace ruvo::server::software
