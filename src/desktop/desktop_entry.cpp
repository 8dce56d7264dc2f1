/*
 * Reads and edits desktop entry text in place of parsing it into a model: the text is cut into
 * line views, the first main group is located, and single keys are looked up or replaced inside
 * it. Exec values carry two layers, argument quoting inside and value escapes outside, so writing
 * quotes first and escapes second, while reading undoes them in the opposite order. The line views
 * point into the caller's text and do not outlive the call that made them.
 */
#include "desktop/desktop_entry.hpp"

#include <vector>

namespace ruvo::desktop {

namespace {

constexpr std::string_view main_group = "[Desktop Entry]";

// One line of a file, with its line end kept apart.
struct Line {
    std::string_view content;
    std::string_view end;  // "\n", "\r\n" or empty for a last line without one
};

// Contents and ends joined in order give the text back exactly, which with_desktop_entry_icon
// relies on. "a\r\nb" becomes "a" with "\r\n", then "b" with an empty end; an empty text gives no
// lines.
std::vector<Line> split_lines(std::string_view text) {
    std::vector<Line> lines;
    while (!text.empty()) {
        const std::size_t feed = text.find('\n');
        std::string_view whole = text.substr(0, feed == std::string_view::npos ? text.size() : feed + 1);
        text.remove_prefix(whole.size());
        std::size_t content = whole.size();
        if (content > 0 && whole[content - 1] == '\n') --content;
        if (content > 0 && whole[content - 1] == '\r') --content;
        lines.push_back({whole.substr(0, content), whole.substr(content)});
    }
    return lines;
}

std::string_view trim_blanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool is_group_header(std::string_view content) { return content.starts_with('['); }

// The key of a "Key = value" line; nothing for comments, blanks and headers.
std::optional<std::string_view> key_of(std::string_view content) {
    if (content.empty() || content.front() == '#' || is_group_header(content)) return std::nullopt;
    const std::size_t equals = content.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return trim_blanks(content.substr(0, equals));
}

std::string unescape_value(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Going through once from left to right keeps an escaped backslash from joining the letter
        // after it: "\\n" in the file gives a backslash and an "n", not a line feed. A lone
        // backslash at the very end stays.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out.push_back(value[i]);
            continue;
        }
        switch (const char next = value[++i]) {
            case 's': out.push_back(' '); break;
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case 'r': out.push_back('\r'); break;
            case '\\': out.push_back('\\'); break;
            default:  // not a value escape: the Exec quoting reads it
                out.push_back('\\');
                out.push_back(next);
        }
    }
    return out;
}

// The lines of the first [Desktop Entry] group: its header and the end of its lines.
struct GroupSpan {
    std::size_t header;
    std::size_t end;
};

std::optional<GroupSpan> main_group_of(const std::vector<Line>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A header has to start in the first column, but blanks after it are accepted.
        if (!is_group_header(lines[i].content) || trim_blanks(lines[i].content) != main_group) continue;
        std::size_t end = i + 1;
        while (end < lines.size() && !is_group_header(lines[end].content)) ++end;
        // The end is one past the group's last line, or the number of lines when no other header
        // follows.
        return GroupSpan{i, end};
    }
    return std::nullopt;
}

// "%" is not in this set because quote_exec_argument doubles it with or without quotes.
constexpr std::string_view reserved_in_exec = " \t\n\"'\\><~|&;$*?#()`";

bool escaped_in_quotes(char c) { return c == '"' || c == '`' || c == '$' || c == '\\'; }

}  // namespace

std::string escape_desktop_value(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

std::string quote_exec_argument(std::string_view argument) {
    std::string quoted;
    // An empty argument is quoted because it would otherwise leave no trace on the line. For a\b
    // the backslash asks for quotes, the loop gives "a\\b", and the value escapes then turn that
    // into "a\\\\b".
    const bool needs_quotes = argument.empty() || argument.find_first_of(reserved_in_exec) != std::string_view::npos;
    if (needs_quotes) quoted.push_back('"');
    for (const char c : argument) {
        if (needs_quotes && escaped_in_quotes(c)) quoted.push_back('\\');
        if (c == '%') quoted.push_back('%');  // "%" starts a field code
        quoted.push_back(c);
    }
    if (needs_quotes) quoted.push_back('"');
    return escape_desktop_value(quoted);
}

std::optional<std::string> exec_program(std::string_view exec_value) {
    const std::string line = unescape_value(exec_value);
    std::string program;
    bool quoted = false;
    bool started = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Blanks before the first argument are skipped; the first one after it, outside quotes,
        // ends it.
        if (!quoted && (c == ' ' || c == '\t')) {
            if (started) break;
            continue;
        }
        started = true;
        if (c == '"') {
            // Quotes may open and close in the middle of an argument: a"b c"d gives ab cd.
            quoted = !quoted;
        } else if (quoted && c == '\\' && i + 1 < line.size() && escaped_in_quotes(line[i + 1])) {
            program.push_back(line[++i]);
        } else if (c == '%' && i + 1 < line.size() && line[i + 1] == '%') {
            program.push_back(line[++i]);
        } else {
            program.push_back(c);
        }
    }
    if (quoted || program.empty()) return std::nullopt;
    return program;
}

std::optional<std::string> desktop_entry_value(std::string_view file_text, std::string_view key) {
    const std::vector<Line> lines = split_lines(file_text);
    const auto group = main_group_of(lines);
    if (!group) return std::nullopt;
    for (std::size_t i = group->header + 1; i < group->end; ++i) {
        // Lines without a key give an empty optional, which equals no key, so comments are passed
        // over. The first match wins.
        if (key_of(lines[i].content) != key) continue;
        const std::string_view content = lines[i].content;
        // Cutting at the first "=" keeps later ones in the value: "Exec=a --b=c" gives "a --b=c".
        return std::string(trim_blanks(content.substr(content.find('=') + 1)));
    }
    return std::nullopt;
}

std::optional<std::string> with_desktop_entry_icon(std::string_view file_text, std::string_view icon) {
    const std::vector<Line> lines = split_lines(file_text);
    const auto group = main_group_of(lines);
    if (!group) return std::nullopt;
    const auto is_icon_line = [&](std::size_t i) {
        return i > group->header && i < group->end && key_of(lines[i].content) == "Icon";
    };
    bool has_icon = false;
    // This has to be known before the copy starts, because a new line goes directly after the
    // header, ahead of any Icon line further down.
    for (std::size_t i = group->header + 1; i < group->end; ++i) has_icon = has_icon || is_icon_line(i);

    const std::string icon_line = "Icon=" + escape_desktop_value(icon);
    std::string out;
    bool written = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (is_icon_line(i)) {
            // The new line takes over the line end of the one it replaces, so a file with "\r\n"
            // keeps its style.
            if (!written) out.append(icon_line).append(line.end);
            written = true;
            continue;
        }
        out.append(line.content).append(line.end);
        if (i == group->header && !has_icon) {
            // A header that is the last line may have no line end, and the icon would then run
            // into it. "[Desktop Entry]" alone becomes the header, a line feed, the Icon line and
            // another line feed.
            if (line.end.empty()) out.push_back('\n');
            out.append(icon_line).append(line.end.empty() ? "\n" : line.end);
        }
    }
    return out;
}

}  // namespace ruvo::desktop
