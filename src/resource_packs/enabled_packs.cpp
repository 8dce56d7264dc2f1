/*
 * Reads and edits the pack list of the options text, cut into lines that keep their endings so
 * that untouched lines are copied byte for byte. Reading gathers names from every matching line,
 * while an edit changes only the first. The edit itself works on plain text;
 * update_options_resource_packs puts the name check, the lock, the read and the write around it.
 */
#include "resource_packs/enabled_packs.hpp"

#include <algorithm>

#include "core/atomic_file.hpp"
#include "core/json/json.hpp"
#include "core/read_file.hpp"
#include "core/text/utf8.hpp"
#include "resource_packs/pack_paths.hpp"
#include "settings/options_file.hpp"

namespace ruvo::resource_packs {

namespace fs = std::filesystem;

namespace enabled_packs_detail {

constexpr std::string_view line_key = "resourcePacks:";
constexpr std::string_view pack_prefix = "file/";
constexpr std::string_view vanilla = "vanilla";
constexpr std::string_view options_temp_name = "options.txt.tmp-cloud";

std::string_view without_leading_white_space(std::string_view text) {
    // The trimmed view points into the same text, so the distance between the two starts is the
    // number of leading bytes to drop; trailing white space stays.
    const std::string_view trimmed = core::trim_white_space(text);
    return text.substr(static_cast<std::size_t>(trimmed.data() - text.data()));
}

std::string_view line_ending(std::string_view line) {
    if (line.ends_with("\r\n")) return "\r\n";
    if (line.ends_with('\n')) return "\n";
    return "";
}

// The pieces of the text, each keeping its "\n"; a last piece without one is a line too.
std::vector<std::string_view> lines_with_endings(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        // Without a line break find gives npos, which min turns into the last index. For "a\nb"
        // the first round takes 2 bytes, the second takes the remaining 1. The loop condition
        // keeps size() - 1 from wrapping on empty text.
        const std::size_t end = std::min(text.find('\n'), text.size() - 1) + 1;
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return lines;
}

std::string compact_list(const std::vector<std::string>& list) {
    return json::write_record_compact(list);
}

// Enabling an entry that is already listed keeps its place, since order is preserved, and
// disabling erases its repeats too. The vanilla entry is put in front whenever it is missing, even
// on disabling, so an empty list becomes ["vanilla"].
void switch_entry(std::vector<std::string>& list, const std::string& entry, bool enabled) {
    if (enabled) {
        if (std::ranges::find(list, entry) == list.end()) list.push_back(entry);
    } else {
        std::erase(list, entry);
    }
    if (std::ranges::find(list, vanilla) == list.end()) list.insert(list.begin(), std::string(vanilla));
}

}  // namespace enabled_packs_detail

std::vector<std::string> parse_resource_packs_value(std::string_view text) {
    auto list = json::read_text<std::vector<std::string>>(core::trim_white_space(text));
    return list ? std::move(*list) : std::vector<std::string>{};
}

std::vector<std::string> read_enabled_pack_names(const fs::path& game_dir) {
    using namespace enabled_packs_detail;
    const auto bytes = core::read_file_bytes(settings::options_file_path(game_dir));
    if (!bytes || !core::is_valid_utf8(*bytes)) return {};
    std::vector<std::string> names;
    for (std::string_view line : lines_with_endings(*bytes)) {
        line = core::trim_white_space(line);
        if (!line.starts_with(line_key)) continue;
        for (const std::string& entry : parse_resource_packs_value(line.substr(line_key.size()))) {
            if (!entry.starts_with(pack_prefix)) continue;
            const std::string_view name = std::string_view(entry).substr(pack_prefix.size());
            // The names come from a file, so they pass the same check as names given to
            // update_options_resource_packs.
            if (is_valid_pack_name(name) && std::ranges::find(names, name) == names.end()) names.emplace_back(name);
        }
    }
    return names;
}

std::optional<std::string> options_text_with_pack(std::string_view text, std::string_view name, bool enabled) {
    using namespace enabled_packs_detail;
    const std::string entry = std::string(pack_prefix) + std::string(name);
    std::string out;
    bool replaced = false;
    for (const std::string_view line : lines_with_endings(text)) {
        const std::string_view content = without_leading_white_space(line);
        if (replaced || !content.starts_with(line_key)) {
            out += line;
            continue;
        }
        // A value that does not parse counts as an empty list, so enabling A.zip on it writes
        // ["vanilla","file/A.zip"].
        auto list = parse_resource_packs_value(content.substr(line_key.size()));
        switch_entry(list, entry, enabled);
        out += line_key;
        out += compact_list(list);
        // The old ending is put back, so a line that ended in "\r\n" still does; white space
        // before the key is not kept.
        out += line_ending(line);
        replaced = true;
    }
    if (replaced) return out;
    if (!enabled) return std::nullopt;
    // Without this break the new key would be glued to an unfinished last line.
    if (!out.empty() && !out.ends_with('\n')) out += '\n';
    out += line_key;
    out += compact_list({std::string(vanilla), entry});
    out += '\n';
    return out;
}

Result<void> update_options_resource_packs(const fs::path& game_dir, std::string_view name, bool enabled) {
    using namespace enabled_packs_detail;
    if (!is_valid_pack_name(name)) return fail(std::string(invalid_pack_name_error));
    // Kept in a named variable so that it lives until the function returns; a discarded result
    // would be destroyed before the read.
    const auto held = settings::lock_options_file(game_dir);
    const auto text = settings::read_options_text_for_edit(game_dir);
    if (!text) return fail(text.error());
    const auto changed = options_text_with_pack(*text, name, enabled);
    if (!changed) return {};
    return core::write_file_through(settings::options_file_path(game_dir), options_temp_name, *changed);
}

}  // namespace ruvo::resource_packs
