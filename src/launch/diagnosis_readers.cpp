/*
 * Finds names in a failed game's log by looking for fixed phrases and cutting out the words next
 * to them. The log readers go line by line through what split_log_lines returns and use the small
 * text helpers at the top for the cutting. Those helpers hand out views into the caller's log, so
 * the readers copy what they keep into strings before returning. When a needed name can't be read,
 * the answer is no value rather than a half-filled one.
 */
#include "launch/diagnosis_readers.hpp"

#include "core/text/utf8.hpp"

namespace ruvo::launch {
namespace diagnosis_readers_detail {

// Plain ASCII ranges: the bytes of multi-byte UTF-8 characters are refused, and so is ".", which
// ends the backward walk in guess_mixin_mod_slug.
bool is_mod_id_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim_brackets(std::string_view text) {
    constexpr std::string_view brackets = "[]{},";
    const auto first = text.find_first_not_of(brackets);
    // Empty text, or text of nothing but brackets and commas, ends here; substr would throw with
    // npos as its start.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(brackets) - first + 1);
}

// After `from`: white space skipped, then the first word, without brackets and commas.
std::string_view word_after(std::string_view line, std::size_t from) {
    // `from` may equal the line's length, when a marker ends the line; the word is then empty and
    // is_plausible_mod_id refuses it.
    std::size_t start = from;
    while (start < line.size() && is_ascii_space(line[start])) ++start;
    std::size_t end = start;
    while (end < line.size() && !is_ascii_space(line[end])) ++end;
    return trim_brackets(line.substr(start, end - start));
}

// The text after the first `marker`, up to the next `stop` (or the end); none without the marker.
std::optional<std::string_view> between(std::string_view line, std::string_view marker, std::string_view stop) {
    const auto at = line.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    auto rest = line.substr(at + marker.size());
    // Without the stop, find gives npos and substr keeps the whole rest, so a missing stop is no
    // failure.
    return rest.substr(0, rest.find(stop));
}

std::string_view trim_trailing(std::string_view text, char c) {
    while (!text.empty() && text.back() == c) text.remove_suffix(1);
    return text;
}

// Needs a "(" in the line, which the caller tests first: with none, open + 1 would wrap to 0 and
// the text would begin at the line's start.
std::string_view mod_id_text(std::string_view line) {
    const auto open = line.find('(');
    auto rest = line.substr(open + 1);
    return rest.substr(0, rest.find_first_of(")("));
}

}  // namespace diagnosis_readers_detail

std::vector<std::string_view> split_log_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        if (end == std::string_view::npos) {
            lines.push_back(text);
            break;
        }
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::optional<std::string> guess_mixin_mod_slug(std::string_view lower_log) {
    for (const auto line : split_log_lines(lower_log)) {
        const auto at = line.find(".mixins.json");
        if (at == std::string_view::npos) continue;
        std::size_t start = at;
        while (start > 0 && diagnosis_readers_detail::is_mod_id_char(line[start - 1])) --start;
        // In "mixins.sodium.mixins.json" the marker is at 13 and the walk stops behind the "." at
        // 6, so start is 7, length is 6 and the slug is "sodium". A length outside 1 to 39 moves
        // on to the next line.
        const std::size_t length = at - start;
        if (length >= 1 && length <= 39) return std::string(line.substr(start, length));
    }
    return std::nullopt;
}

std::optional<WrongMinecraftVersion> read_wrong_minecraft_version(std::string_view log) {
    namespace d = diagnosis_readers_detail;
    constexpr std::string_view present_marker = "wrong version is present:";
    for (const auto line : split_log_lines(log)) {
        const std::string lower = core::to_lower_unicode(line);
        // The lower-cased copy only picks the line. The names are cut from the original, which
        // keeps their letter case and avoids using positions from a copy whose byte length may
        // differ.
        if (lower.find("wrong version is present") == std::string::npos || lower.find("(minecraft)") == std::string::npos) {
            continue;
        }
        const auto name = d::between(line, "Mod '", "'");
        if (!name) return std::nullopt;
        if (line.find('(') == std::string_view::npos) return std::nullopt;
        const auto id = d::mod_id_text(line);
        auto required = d::between(line, "between ", "between ");
        if (!required) return std::nullopt;
        const auto present = d::between(line, present_marker, present_marker);
        if (!present) return std::nullopt;

        // From "Mod 'Foo' (foo) requires between 1.20 and 1.21 of 'Minecraft' (minecraft), but
        // wrong version is present: 1.19!" come "Foo", "foo", "1.20 and 1.21" and "1.19". White
        // space goes before the "!" so that the mark is the last character when it is trimmed.
        WrongMinecraftVersion found{
            .mod_name = std::string(core::trim_white_space(*name)),
            .mod_id = std::string(core::trim_white_space(id)),
            .required = std::string(
                d::trim_trailing(core::trim_white_space(required->substr(0, required->find(" of 'Minecraft'"))), ',')),
            .present = std::string(core::trim_white_space(d::trim_trailing(core::trim_white_space(*present), '!'))),
        };
        if (!found.mod_name.empty() && !found.mod_id.empty() && !found.required.empty() && !found.present.empty()) {
            return found;
        }
    }
    return std::nullopt;
}

std::optional<MissingDependency> read_fabric_dependency_error(std::string_view lower_log) {
    namespace d = diagnosis_readers_detail;
    std::string mod_id;
    std::string dependency_id;
    const auto lines = split_log_lines(lower_log);
    for (const auto line : lines) {
        if (line.find("depends") == std::string_view::npos) continue;
        // The first plausible dependency is kept, while mod_id below is overwritten by each later
        // line that names one.
        if (dependency_id.empty()) {
            if (auto after = d::between(line, "depends ", "@")) {
                const auto candidate = d::trim_brackets(core::trim_white_space(*after));
                if (is_plausible_mod_id(candidate)) dependency_id = candidate;
            }
        }
        constexpr std::string_view no_candidate = "hard_dep_no_candidate";
        // Tested before plain "hard_dep", which this longer word also contains.
        if (const auto at = line.find(no_candidate); at != std::string_view::npos) {
            const auto word = d::word_after(line, at + no_candidate.size());
            if (is_plausible_mod_id(word)) mod_id = word;
        } else if (const auto hard = line.find("hard_dep"); hard != std::string_view::npos) {
            const std::size_t next = hard + 8;
            // Only a space or "[" may follow, so longer words that merely begin with "hard_dep"
            // are not read as naming a mod.
            if (next < line.size() && (line[next] == ' ' || line[next] == '[')) {
                const auto word = d::word_after(line, next);
                if (is_plausible_mod_id(word)) mod_id = word;
            }
        }
    }
    // Fallback for logs whose "depends" lines gave no dependency: the loader's proposed fix, where
    // "fix: [add:fabric-api 1.0]" gives "fabric-api".
    if (dependency_id.empty()) {
        for (const auto line : lines) {
            const auto add = line.find("add:");
            if (add == std::string_view::npos || line.find("fix:") == std::string_view::npos) continue;
            const auto word = d::word_after(line, add + 4);
            if (is_plausible_mod_id(word)) {
                dependency_id = word;
                break;
            }
        }
    }
    if (mod_id.empty() || dependency_id.empty() || mod_id == dependency_id) return std::nullopt;
    // Minecraft itself is not a mod that could be added, so it is not reported as a missing
    // dependency.
    if (core::to_lower_ascii(dependency_id) == "minecraft") return std::nullopt;
    return MissingDependency{std::move(mod_id), std::move(dependency_id)};
}

bool is_plausible_mod_id(std::string_view text) {
    if (text.empty()) return false;
    const std::string lower = core::to_lower_ascii(text);
    // These words consist of allowed characters and would pass the test below, so they are refused
    // by name.
    if (lower == "no_candidate" || lower.starts_with("hard_dep")) return false;
    for (const char c : text) {
        if (!diagnosis_readers_detail::is_mod_id_char(c)) return false;
    }
    return true;
}

}  // namespace ruvo::launch
