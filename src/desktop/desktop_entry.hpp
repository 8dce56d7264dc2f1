#pragma once
// Freedesktop desktop entry files (.desktop): the little the launcher writes and reads of them.
// Values of the [Desktop Entry] group only; other groups (actions) are left alone.

#include <optional>
#include <string>
#include <string_view>

namespace ruvo::desktop {

// A text as a value: backslash, line feed, tab and carriage return escaped.
std::string escape_desktop_value(std::string_view text);

// One argument for an Exec line, quoted where it holds a reserved character, so that
// exec_program of the line gives it back unchanged. Already escaped as a value.
std::string quote_exec_argument(std::string_view argument);

// The program of an Exec value as written in the file: its first argument with the value
// escapes, the quoting and "%%" undone. Nothing for an empty value or an open quote.
std::optional<std::string> exec_program(std::string_view exec_value);

// The value of `key` (exact, not a localised form) in the [Desktop Entry] group, escapes still
// in place; nothing when the key or the group is missing.
std::optional<std::string> desktop_entry_value(std::string_view file_text, std::string_view key);

// The file text with the group's Icon set to `icon` (escaped here): the first Icon line
// replaced, later ones dropped, or a line added after the group header. Every other line stays
// byte for byte. Nothing when the text has no [Desktop Entry] group.
std::optional<std::string> with_desktop_entry_icon(std::string_view file_text, std::string_view icon);

}  // namespace ruvo::desktop
