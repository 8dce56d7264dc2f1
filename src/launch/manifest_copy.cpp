#include "launch/manifest_copy.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "core/digest.hpp"
#include "launch/game_file_stages.hpp"

namespace ruvo::launch {

namespace manifest_copy_detail {

constexpr std::string_view copy_version = "ruvo-version-manifest 1";

bool fits_a_line(std::string_view field) { return field.find_first_of("\t\r\n") == std::string_view::npos; }

struct Header {
    std::string_view sha1;
    std::size_t versions = 0;
    std::string_view entries;  // every line after the header, each ending in "\n"
};

// "<version> <sha1> <count>\n" then the entries; none when the copy is cut short or malformed.
std::optional<Header> read_header(std::string_view copy) {
    const auto line_end = copy.find('\n');
    if (line_end == std::string_view::npos || !copy.starts_with(copy_version)) return std::nullopt;
    std::string_view line = copy.substr(0, line_end);
    line.remove_prefix(copy_version.size());
    if (line.size() < 43 || line[0] != ' ' || line[41] != ' ') return std::nullopt;
    Header header{.sha1 = line.substr(1, 40), .entries = copy.substr(line_end + 1)};
    const char* end = line.data() + line.size();
    const auto [at, error] = std::from_chars(line.data() + 42, end, header.versions);
    if (error != std::errc{} || at != end) return std::nullopt;
    const auto lines = static_cast<std::size_t>(std::ranges::count(header.entries, '\n'));
    if (lines != header.versions || (!header.entries.empty() && header.entries.back() != '\n')) return std::nullopt;
    return header;
}

// "<id>\t<sha1>\t<url>"
std::optional<versions::ManifestEntry> read_entry(std::string_view line) {
    const auto first = line.find('\t');
    const auto second = first == std::string_view::npos ? first : line.find('\t', first + 1);
    if (second == std::string_view::npos || line.find('\t', second + 1) != std::string_view::npos) return std::nullopt;
    return versions::ManifestEntry{.id = std::string(line.substr(0, first)),
                                   .url = std::string(line.substr(second + 1)),
                                   .sha1 = std::string(line.substr(first + 1, second - first - 1))};
}

}  // namespace manifest_copy_detail

std::optional<std::string> format_manifest_copy(std::string_view body_sha1, const std::vector<versions::ManifestEntry>& entries) {
    using manifest_copy_detail::fits_a_line;
    std::string text = fmt::format("{} {} {}\n", manifest_copy_detail::copy_version, body_sha1, entries.size());
    for (const auto& entry : entries) {
        if (!fits_a_line(entry.id) || !fits_a_line(entry.sha1) || !fits_a_line(entry.url)) return std::nullopt;
        text += fmt::format("{}\t{}\t{}\n", entry.id, entry.sha1, entry.url);
    }
    return text;
}

std::optional<ManifestFacts> manifest_facts_from_copy(std::string_view copy, std::string_view body_sha1,
                                                      std::string_view version_id) {
    const auto header = manifest_copy_detail::read_header(copy);
    if (!header || header->sha1 != body_sha1 || !manifest_copy_detail::fits_a_line(version_id)) return std::nullopt;
    ManifestFacts facts{.versions = header->versions};
    // A line that starts with the id and a tab; the first one, as the manifest's order has it.
    const std::string wanted = fmt::format("\n{}\t", version_id);
    const std::string_view from_header = copy.substr(copy.size() - header->entries.size() - 1);
    const auto at = from_header.find(wanted);
    if (at == std::string_view::npos) return facts;
    const auto start = at + 1;
    const auto line = from_header.substr(start, from_header.find('\n', start) - start);
    facts.entry = manifest_copy_detail::read_entry(line);
    if (!facts.entry) return std::nullopt;
    return facts;
}

Result<ReadManifest> read_manifest_facts(std::string_view body, std::string_view copy, std::string_view version_id) {
    auto sha1 = core::digest_hex(body, "sha1");
    if (!sha1) return fail(std::move(sha1.error()));
    if (auto facts = manifest_facts_from_copy(copy, *sha1, version_id)) return ReadManifest{.facts = std::move(*facts)};
    auto manifest = versions::read_version_manifest(body);
    if (!manifest) return fail(std::move(manifest.error()));
    ReadManifest read{.facts = {.versions = manifest->versions.size(),
                                .entry = find_manifest_entry(manifest->versions, version_id)},
                      .renewed_copy = format_manifest_copy(*sha1, manifest->versions)};
    return read;
}

}  // namespace ruvo::launch
