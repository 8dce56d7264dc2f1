/*
 * Turns the text of server.properties into a key-ordered map. The bounded file read feeds
 * parse_server_properties, which checks the UTF-8 once, joins physical lines into logical ones and
 * hands each to add_logical_line. That splits off the key while the escapes are still in place,
 * then unescapes key and value separately, so an escaped separator can't end a key. The first
 * malformed escape or unfinished line fails the whole read, and no partial map is returned.
 */
#include "server/files/server_properties_read.hpp"

#include <optional>

#include "core/text/utf8.hpp"
#include "server/files/bounded_read.hpp"

namespace ruvo::server {

namespace {

constexpr std::string_view invalid_escape_text = "Invalid property escape.";
constexpr std::string_view invalid_pair_text = "Invalid property surrogate pair.";

// Up to four hex digits (an optional leading "+") taken from `text` at `at`.
std::optional<char32_t> read_property_unit(std::string_view text, std::size_t& at) {
    // Near the end of the text substr gives fewer than four characters, and those are accepted:
    // "41" as the last two characters reads as 0x41, and so does "+041". An empty rest or a lone
    // "+" gives nothing.
    const std::string_view digits = text.substr(at, 4);
    at += digits.size();
    std::size_t i = 0;
    if (!digits.empty() && digits[0] == '+') i = 1;
    if (i == digits.size()) return std::nullopt;
    char32_t unit = 0;
    for (; i < digits.size(); ++i) {
        const char c = digits[i];
        unsigned value = 0;
        if (c >= '0' && c <= '9') value = unsigned(c - '0');
        else if (c >= 'a' && c <= 'f') value = unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') value = unsigned(c - 'A' + 10);
        else return std::nullopt;
        unit = unit * 16 + value;
    }
    return unit;
}

Result<char32_t> read_u_escape(std::string_view text, std::size_t& at) {
    const auto unit = read_property_unit(text, at);
    if (!unit) return fail(std::string(invalid_escape_text));
    // A low surrogate may only come second, after a high one has been read.
    if (*unit >= 0xDC00 && *unit <= 0xDFFF) return fail("Invalid property character.");
    if (*unit < 0xD800 || *unit > 0xDBFF) return *unit;
    if (text.substr(at, 2) != "\\u") return fail(std::string(invalid_pair_text));
    at += 2;
    const auto low = read_property_unit(text, at);
    if (!low) return fail(std::string(invalid_escape_text));
    if (*low < 0xDC00 || *low > 0xDFFF) return fail(std::string(invalid_pair_text));
    return char32_t(0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
}

bool is_property_separator(char c) { return c == '=' || c == ':' || c == ' ' || c == '\t' || c == '\f' || c == '\r' || c == '\n'; }

std::string_view trim_property_start(std::string_view text) {
    const auto trimmed = core::trim_white_space(text);
    // trim_white_space cuts both ends; keep the trailing part as it was.
    if (trimmed.empty()) return {};
    // The trimmed view points into `text`, so the pointer difference is the number of leading
    // bytes to skip.
    return text.substr(std::size_t(trimmed.data() - text.data()));
}

Result<void> add_logical_line(std::string_view line, std::map<std::string, std::string>& out) {
    // Stays at the end when no separator is found, which makes the whole line the key and leaves
    // the value empty.
    std::size_t separator = line.size();
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\') {
            // Steps over the escaped character, so "a\=b=c" splits at the second "=" into key
            // "a=b" and value "c".
            ++i;
            continue;
        }
        if (is_property_separator(line[i])) {
            separator = i;
            break;
        }
    }
    std::string_view rest = trim_property_start(line.substr(separator));
    // White space around the separator is dropped, but only one "=" or ":" is taken: "a = b" gives
    // "b", while "a==b" gives "=b".
    if (!rest.empty() && (rest[0] == '=' || rest[0] == ':')) rest = trim_property_start(rest.substr(1));
    auto key = unescape_property_text(line.substr(0, separator));
    if (!key) return fail(std::move(key.error()));
    auto value = unescape_property_text(rest);
    if (!value) return fail(std::move(value.error()));
    out.insert_or_assign(std::move(*key), std::move(*value));
    return {};
}

// Backslashes pair up from the left, so an odd run at the end leaves one unescaped, which
// continues the line; an even run is only escaped backslashes.
std::size_t trailing_property_backslashes(std::string_view text) {
    std::size_t count = 0;
    while (count < text.size() && text[text.size() - 1 - count] == '\\') ++count;
    return count;
}

}  // namespace

Result<std::string> unescape_property_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at++];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (at == text.size()) return fail("Unfinished property escape.");
        const char escaped = text[at++];
        switch (escaped) {
            case 't': out += '\t'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                auto scalar = read_u_escape(text, at);
                if (!scalar) return fail(std::move(scalar.error()));
                core::append_utf8(out, *scalar);
                break;
            }
            // An unknown escape stands for the character itself, so "\:" gives ":" and "\\" gives
            // one backslash.
            default: out += escaped;
        }
    }
    return out;
}

Result<std::map<std::string, std::string>> parse_server_properties(std::string_view text) {
    if (!core::is_valid_utf8(text)) return fail("Server properties are not UTF-8.");
    std::map<std::string, std::string> out;
    std::string pending;
    bool is_pending = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        std::string_view physical = text.substr(start, end - start);
        // Only a carriage return right before a line feed belongs to the line end; on a last line
        // without a line feed it stays in the text.
        if (end < text.size() && !physical.empty() && physical.back() == '\r') physical.remove_suffix(1);
        start = next;

        const std::string_view trimmed = trim_property_start(physical);
        // Blank and comment lines are skipped only between logical lines; inside a continuation, a
        // line starting with "#" is part of the value.
        if (!is_pending && (trimmed.empty() || trimmed[0] == '#' || trimmed[0] == '!')) continue;
        pending += trimmed;
        is_pending = true;
        // "motd=a\" followed by "  b" becomes "motd=ab": the backslash is removed, and the next
        // line's indent was trimmed before joining.
        if (trailing_property_backslashes(pending) % 2 == 1) {
            pending.pop_back();
            // A line holding just a backslash adds nothing, so the next line starts afresh and may
            // be a comment again.
            if (pending.empty()) is_pending = false;
            continue;
        }
        auto added = add_logical_line(pending, out);
        if (!added) return fail(std::move(added.error()));
        pending.clear();
        is_pending = false;
    }
    if (is_pending) return fail("Unfinished property continuation.");
    return out;
}

Result<std::map<std::string, std::string>> read_server_properties(const std::filesystem::path& server_dir) {
    auto bytes = read_server_file_bounded(server_dir / "server.properties", server_properties_limit);
    if (!bytes) return fail(std::move(bytes.error()));
    return parse_server_properties(*bytes);
}

}  // namespace ruvo::server
