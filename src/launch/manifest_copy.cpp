/*
 * Keeps a line-based copy of the version manifest, so that one version can be looked up without
 * parsing the manifest again. read_manifest_facts tries the copy first and accepts it only if it
 * embeds exactly the current body; otherwise it parses the body and returns a fresh copy along
 * with the facts. The writer and the readers share one layout and must change together.
 */
#include "launch/manifest_copy.hpp"

#include <charconv>

#include <fmt/format.h>

#include "launch/game_file_stages.hpp"

namespace ruvo::launch {

namespace manifest_copy_detail {

// Raise the number when the layout changes: copies with the old prefix are then refused and the
// manifest is parsed instead.
constexpr std::string_view copy_version = "ruvo-version-manifest 2 ";

// Tabs separate fields and newlines end entries, so a field holding one would shift everything
// after it.
bool fits_a_line(std::string_view field) { return field.find_first_of("\t\r\n") == std::string_view::npos; }

struct Sections {
    std::size_t versions = 0;
    std::string_view entries;  // `versions` lines, each ending in "\n"
    std::string_view body;     // the manifest's bytes
};

// Reads the next decimal number and the character after it, which must be `then`.
bool read_count(std::string_view& text, std::size_t& value, char then) {
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // The end is tested before the character is read. Overflow, a sign or a leading space is
    // refused too: with a space as `then`, "12 340" gives 12 and leaves "340".
    if (error != std::errc{} || at == end || *at != then) return false;
    text.remove_prefix(static_cast<std::size_t>(at - text.data()) + 1);
    return true;
}

// "<version><count> <entry bytes> <body bytes>\n", the entries, the body; none unless every
// part has the length the header gives.
std::optional<Sections> read_sections(std::string_view copy) {
    if (!copy.starts_with(copy_version)) return std::nullopt;
    std::string_view rest = copy.substr(copy_version.size());
    Sections sections;
    std::size_t entry_bytes = 0;
    std::size_t body_bytes = 0;
    if (!read_count(rest, sections.versions, ' ') || !read_count(rest, entry_bytes, ' ') ||
        !read_count(rest, body_bytes, '\n')) {
        return std::nullopt;
    }
    // The first test keeps the unsigned subtraction from wrapping. With 100 bytes left, lengths 30
    // and 70 pass, while 30 and 69 do not.
    if (entry_bytes > rest.size() || rest.size() - entry_bytes != body_bytes) return std::nullopt;
    sections.entries = rest.substr(0, entry_bytes);
    sections.body = rest.substr(entry_bytes);
    // The closing newline is what lets the lookup loop rely on finding an end for each line.
    const bool lines_end = sections.entries.empty() ? sections.versions == 0 : sections.entries.back() == '\n';
    if (!lines_end) return std::nullopt;
    return sections;
}

// "<id>\t<sha1>\t<url>"
std::optional<versions::ManifestEntry> read_entry(std::string_view line) {
    // Exactly two tabs are required; a missing first tab carries over as a missing second.
    const auto first = line.find('\t');
    const auto second = first == std::string_view::npos ? first : line.find('\t', first + 1);
    if (second == std::string_view::npos || line.find('\t', second + 1) != std::string_view::npos) return std::nullopt;
    return versions::ManifestEntry{.id = std::string(line.substr(0, first)),
                                   .url = std::string(line.substr(second + 1)),
                                   .sha1 = std::string(line.substr(first + 1, second - first - 1))};
}

}  // namespace manifest_copy_detail

// One unfit field means no copy at all, not a copy lacking that entry. The header counts bytes: a
// single entry "a", "b", "c" takes 6, with its two tabs and newline.
std::optional<std::string> format_manifest_copy(std::string_view body, const std::vector<versions::ManifestEntry>& entries) {
    using manifest_copy_detail::fits_a_line;
    std::string lines;
    for (const auto& entry : entries) {
        if (!fits_a_line(entry.id) || !fits_a_line(entry.sha1) || !fits_a_line(entry.url)) return std::nullopt;
        lines += fmt::format("{}\t{}\t{}\n", entry.id, entry.sha1, entry.url);
    }
    return fmt::format("{}{} {} {}\n{}{}", manifest_copy_detail::copy_version, entries.size(), lines.size(), body.size(),
                       lines, body);
}

// No value means the copy cannot be used; facts without an entry mean it is good but does not list
// the id.
std::optional<ManifestFacts> manifest_facts_from_copy(std::string_view copy, std::string_view body,
                                                      std::string_view version_id) {
    const auto sections = manifest_copy_detail::read_sections(copy);
    if (!sections || sections->body != body || !manifest_copy_detail::fits_a_line(version_id)) return std::nullopt;
    ManifestFacts facts{.versions = sections->versions};
    // The first line that starts with the id and a tab, as the manifest's order has it.
    const std::string wanted = fmt::format("{}\t", version_id);
    std::string_view entries = sections->entries;
    for (std::size_t at = 0; at < entries.size();) {
        const auto end = entries.find('\n', at);
        const auto line = entries.substr(at, end - at);
        // The tab keeps "1.2" from matching the line of "1.20".
        if (line.starts_with(wanted)) {
            facts.entry = manifest_copy_detail::read_entry(line);
            if (!facts.entry) return std::nullopt;
            return facts;
        }
        at = end + 1;
    }
    return facts;
}

// renewed_copy is filled only after a full parse, and stays empty if an entry could not be written
// as a line.
Result<ReadManifest> read_manifest_facts(std::string_view body, std::string_view copy, std::string_view version_id) {
    if (auto facts = manifest_facts_from_copy(copy, body, version_id)) return ReadManifest{.facts = std::move(*facts)};
    auto manifest = versions::read_version_manifest(body);
    if (!manifest) return fail(std::move(manifest.error()));
    return ReadManifest{.facts = {.versions = manifest->versions.size(),
                                  .entry = find_manifest_entry(manifest->versions, version_id)},
                        .renewed_copy = format_manifest_copy(body, manifest->versions)};
}

}  // namespace ruvo::launch
