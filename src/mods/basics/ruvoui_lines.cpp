#include "mods/basics/ruvoui_lines.hpp"

#include <array>

#include "core/text/utf8.hpp"

namespace ruvo::mods {
namespace ruvoui_lines_detail {

// Indexed by names_trouble, which compares each with the lines' letter it begins with.
constexpr std::array<std::string_view, 8> trouble_words = {"error",  "warn",    "fatal",   "exception",
                                                           "failed", "failure", "timeout", "denied"};

constexpr char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `word` (lower case) starts at `at`, ignoring ASCII case.
bool word_at(std::string_view line, std::size_t at, std::string_view word) {
    if (line.size() - at < word.size()) return false;
    for (std::size_t i = 1; i < word.size(); ++i) {
        if (lower_ascii(line[at + i]) != word[i]) return false;
    }
    return true;
}

// One pass over the line, ignoring ASCII case, with no copy of it: only the words that begin
// with the letter at hand are compared.
bool names_trouble(std::string_view line) {
    for (std::size_t at = 0; at < line.size(); ++at) {
        switch (lower_ascii(line[at])) {
        case 'e':
            if (word_at(line, at, trouble_words[0]) || word_at(line, at, trouble_words[3])) return true;
            break;
        case 'w':
            if (word_at(line, at, trouble_words[1])) return true;
            break;
        case 'f':
            if (word_at(line, at, trouble_words[2]) || word_at(line, at, trouble_words[4]) ||
                word_at(line, at, trouble_words[5])) {
                return true;
            }
            break;
        case 't':
            if (word_at(line, at, trouble_words[6])) return true;
            break;
        case 'd':
            if (word_at(line, at, trouble_words[7])) return true;
            break;
        default: break;
        }
    }
    return false;
}

constexpr bool is_ascii_white_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// White space trimmed at both ends; the ASCII kind in place, the rest of Unicode's only where
// an end is not ASCII, so the common line is never decoded whole.
std::string_view trim_line(std::string_view text) {
    while (!text.empty() && is_ascii_white_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_ascii_white_space(text.back())) text.remove_suffix(1);
    const bool ascii_ends = text.empty() || (static_cast<unsigned char>(text.front()) < 0x80U &&
                                             static_cast<unsigned char>(text.back()) < 0x80U);
    return ascii_ends ? text : core::trim_white_space(text);
}

// The text after the first `marker`, trimmed; the caller has made sure the marker is there.
std::string_view rest_after(std::string_view line, std::size_t marker_at, std::size_t marker_size) {
    return trim_line(line.substr(marker_at + marker_size));
}

// The shape of a routine line, before the trouble words are looked for. Both markers begin with
// the one found at `first`, so neither can stand before it.
bool has_routine_shape(std::string_view line, std::size_t first) {
    constexpr std::string_view ipc_marker = "[RuvoUI-IPC]";
    if (const auto at = line.find(ipc_marker, first); at != std::string_view::npos) {
        const std::string_view rest = rest_after(line, at, ipc_marker.size());
        if (rest.starts_with("friends OK friends=")) return true;
        return rest.starts_with("GET http://127.0.0.1:") && rest.ends_with("/friends");
    }
    constexpr std::string_view sync_marker = "[RuvoUI]";
    if (const auto at = line.find(sync_marker, first); at != std::string_view::npos) {
        return rest_after(line, at, sync_marker.size()).starts_with("Friends sync OK. Friends=");
    }
    return false;
}

}  // namespace ruvoui_lines_detail

bool is_routine_ruvoui_line(std::string_view line) {
    using namespace ruvoui_lines_detail;
    // The plain marker test first: an ordinary game line costs no copy.
    const std::size_t first = line.find("[RuvoUI");
    if (first == std::string_view::npos) return false;
    // A line of any other shape is not routine whatever it says, so the words are looked for
    // only in lines of the routine shape.
    return has_routine_shape(line, first) && !names_trouble(line);
}

}  // namespace ruvo::mods
