/*
 * Finds a display title for a local jar by trying a fixed series of metadata entries, and builds
 * the modpack entry around it. The two readers differ only in where the archive comes from; both
 * pass the open result to title_of, which treats a failed open as one more miss. The helpers below
 * it answer nothing for an absent, unreadable or blank value, which sends title_of to the next
 * source and at last to the caller's fallback.
 */
#include "mods/local_mod_metadata.hpp"

#include <array>
#include <cstdint>

#include "core/text/utf8.hpp"
#include "core/zip/archive.hpp"

namespace ruvo::mods {

namespace metadata_detail {

// Metadata files are a few KiB; anything far larger is not one and is not inflated.
constexpr std::uint64_t metadata_entry_limit = 16u << 20;

std::optional<std::string> read_text_entry(const core::zip::Archive& archive, std::string_view name) {
    const core::zip::Entry* entry = archive.find(name);
    if (!entry) return std::nullopt;
    // The limit is 16 MiB (16 << 20 bytes). A failed read and text that is not UTF-8 count the
    // same as an absent entry, so the parsers see valid UTF-8 only.
    auto bytes = archive.read(*entry, metadata_entry_limit);
    if (!bytes || !core::is_valid_utf8(*bytes)) return std::nullopt;
    return std::move(*bytes);
}

std::optional<std::string> json_name(const core::zip::Archive& archive, std::string_view entry) {
    auto text = read_text_entry(archive, entry);
    if (!text) return std::nullopt;
    auto value = json::read_text<nlohmann::ordered_json>(*text);
    if (!value || !value->is_object()) return std::nullopt;
    const auto found = value->find("name");
    if (found == value->end() || !found->is_string()) return std::nullopt;
    // Trimmed before the empty test, so a name of blanks alone is a miss and the next metadata
    // file gets its turn.
    std::string name(core::trim_white_space(found->get_ref<const std::string&>()));
    if (name.empty()) return std::nullopt;
    return name;
}

// Each end is stripped by itself, of any number and mix of quotes, so '''Foo''' gives Foo too. The
// result is a view into the caller's text.
std::string_view strip_quotes(std::string_view value) {
    while (!value.empty() && (value.front() == '"' || value.front() == '\'')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '"' || value.back() == '\'')) value.remove_suffix(1);
    return value;
}

std::optional<std::string> display_name_of_line(std::string_view line) {
    constexpr std::string_view key = "displayName";
    line = core::trim_white_space(line);
    if (!line.starts_with(key)) return std::nullopt;
    std::string_view rest = core::trim_white_space(line.substr(key.size()));
    // Requiring "=" right after the key and blanks refuses longer keys: "displayNameX = y" leaves
    // "X = y" here.
    if (!rest.starts_with('=')) return std::nullopt;
    std::string_view value = core::trim_white_space(rest.substr(1));
    // Trimmed once more because the quotes may have held blanks: the value " My Mod " in quotes
    // becomes My Mod.
    value = core::trim_white_space(strip_quotes(value));
    if (value.empty() || value.find("${") != std::string_view::npos) return std::nullopt;
    return std::string(value);
}

}  // namespace metadata_detail

std::optional<std::string> scan_toml_display_name(std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line needs its own case: npos + 1 wraps to 0, and the same text would be
        // scanned forever.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (auto name = metadata_detail::display_name_of_line(line)) return name;
    }
    return std::nullopt;
}

namespace metadata_detail {

std::string title_of(const Result<core::zip::Archive>& archive, std::string_view fallback) {
    if (!archive) return std::string(fallback);
    // The order decides for a jar that carries several loaders' metadata: a usable JSON name wins
    // over both TOML files.
    for (std::string_view entry : {"fabric.mod.json", "quilt.mod.json"}) {
        if (auto name = json_name(*archive, entry)) return std::move(*name);
    }
    for (std::string_view entry : {"META-INF/neoforge.mods.toml", "META-INF/mods.toml"}) {
        auto text = read_text_entry(*archive, entry);
        if (!text) continue;
        if (auto name = scan_toml_display_name(*text)) return std::move(*name);
    }
    return std::string(fallback);
}

}  // namespace metadata_detail

std::string read_local_mod_metadata(const std::filesystem::path& jar, std::string_view fallback) {
    return metadata_detail::title_of(core::zip::Archive::open(jar), fallback);
}

std::string read_local_mod_metadata_of_bytes(std::string jar_bytes, std::string_view fallback) {
    return metadata_detail::title_of(core::zip::Archive::from_bytes(std::move(jar_bytes)), fallback);
}

std::string file_stem_or_name(std::string_view name) {
    // Only the last extension goes: "a.b.jar" gives "a.b".
    std::string stem = std::filesystem::path(std::string(name)).stem().string();
    return stem.empty() ? std::string(name) : stem;
}

ModEntry local_mod_entry(std::string slug, std::string title, std::string stored_name) {
    // icon_url and version_id stay unset for a local jar.
    ModEntry entry;
    entry.slug = std::move(slug);
    entry.title = std::move(title);
    entry.enabled = true;
    entry.local_file = std::move(stored_name);
    return entry;
}

ModEntry local_mod_entry_for_file(const std::filesystem::path& jar, std::string_view stored_name) {
    return local_mod_entry(std::string(local_slug_prefix) + std::string(stored_name),
                           read_local_mod_metadata(jar, file_stem_or_name(stored_name)), std::string(stored_name));
}

}  // namespace ruvo::mods
