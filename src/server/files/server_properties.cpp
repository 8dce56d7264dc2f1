#include "server/files/server_properties.hpp"

#include <fmt/format.h>

#include "core/text/utf8.hpp"
#include "server/files/atomic_write.hpp"

namespace ruvo::server {

namespace {

enum class PropertyPart { key, value };

// Each UTF-16 unit of a character from U+0080 up as "\uXXXX", lower-case, high surrogate first.
void append_unicode_escape(std::string& out, char32_t scalar) {
    if (scalar < 0x10000) {
        out += fmt::format("\\u{:04x}", static_cast<unsigned>(scalar));
        return;
    }
    const char32_t offset = scalar - 0x10000;
    out += fmt::format("\\u{:04x}\\u{:04x}", static_cast<unsigned>(0xd800 + (offset >> 10)),
                       static_cast<unsigned>(0xdc00 + (offset & 0x3ff)));
}

// What a reader of the file would otherwise take away: white space ends a key and is skipped in
// front of a value, and a line whose first character is "#" or "!" is a comment. Keys escape
// "#" and "!" wherever they stand, as java.util.Properties.store writes them.
bool needs_backslash(char c, PropertyPart part, bool first) {
    if (c == ':' || c == '=' || c == '\\') return true;
    if (c == ' ') return part == PropertyPart::key || first;
    if (c == '#' || c == '!') return part == PropertyPart::key;
    return false;
}

void append_ascii_escaped(std::string& out, char c, PropertyPart part, bool first) {
    switch (c) {
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\f': out += "\\f"; return;
    // Our reader skips a leading vertical tab as white space; Java writes it this way too.
    case '\v': out += "\\u000b"; return;
    default:
        if (needs_backslash(c, part, first)) out += '\\';
        out += c;
    }
}

void append_escaped(std::string& out, std::string_view text, PropertyPart part) {
    bool first = true;
    while (!text.empty()) {
        const core::Utf8Step step = core::decode_utf8_step(text);
        if (step.value < 0x80) {
            append_ascii_escaped(out, static_cast<char>(step.value), part, first);
        } else {
            append_unicode_escape(out, step.value);
        }
        text.remove_prefix(step.length);
        first = false;
    }
}

}  // namespace

std::string server_properties_text(const std::map<std::string, std::string>& properties) {
    std::string text(server_properties_header);
    text += '\n';
    for (const auto& [key, value] : properties) {
        append_escaped(text, key, PropertyPart::key);
        text += '=';
        append_escaped(text, value, PropertyPart::value);
        text += '\n';
    }
    return text;
}

Result<void> write_server_properties(const std::filesystem::path& server_dir,
                                     const std::map<std::string, std::string>& properties) {
    return write_server_file_atomic(server_dir / "server.properties", server_properties_text(properties));
}

}  // namespace ruvo::server
