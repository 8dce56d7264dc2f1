/*
 * Builds the summary of one pack in a fixed order: the name becomes a checked path, the path a
 * fingerprint, and only then are pack.mcmeta and pack.png read from the folder or zip. The parsed
 * document yields the format ranges, and these decide compatibility, label and convertibility. The
 * fingerprint is the key to the pack's converted copies and its last conversion error. Problems
 * with pack.mcmeta's size or syntax fail the pack, while a missing one or a bad cover only leaves
 * fields empty.
 */
#include "resource_packs/pack_metadata.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "core/zip/archive.hpp"
#include "resource_packs/bounded_read.hpp"
#include "resource_packs/pack_cover.hpp"
#include "resource_packs/pack_description.hpp"
#include "resource_packs/pack_fingerprints.hpp"
#include "resource_packs/pack_paths.hpp"

namespace ruvo::resource_packs {

namespace fs = std::filesystem;

namespace pack_metadata_detail {

using Json = nlohmann::ordered_json;

constexpr std::string_view mcmeta_name = "pack.mcmeta";
constexpr std::string_view cover_name = "pack.png";
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// What a pack holds of the two files the list needs.
struct PackFiles {
    // Empty when the pack has no pack.mcmeta. That is no failure: the pack is listed with an
    // unknown format and cannot be converted.
    std::optional<Json> document;
    // Empty when pack.png is missing, unreadable or over its ceiling; none of these fails the
    // pack.
    std::optional<std::string> cover;
};

Result<Json> parse_mcmeta(std::string_view bytes) {
    // The mark is three bytes of encoding signature, not JSON, so it is cut off before parsing.
    if (bytes.starts_with(byte_order_mark)) bytes.remove_prefix(byte_order_mark.size());
    auto document = json::read_text<Json>(bytes);
    if (!document) return fail(mcmeta_parse_error(document.error()));
    return document;
}

Result<PackFiles> read_folder_files(const fs::path& folder) {
    PackFiles files;
    std::error_code ec;
    // With an error code a missing or unreachable file answers false instead of throwing, and so
    // counts as absent.
    if (fs::is_regular_file(folder / mcmeta_name, ec)) {
        const auto bytes = read_file_prefix(folder / mcmeta_name, max_mcmeta_bytes);
        if (!bytes) return std::unexpected(bytes.error());
        // The read may return more than the ceiling, and that is how an oversized file shows.
        // Exactly 524288 bytes still pass.
        if (bytes->size() > max_mcmeta_bytes) return fail("pack.mcmeta is too large.");
        auto document = parse_mcmeta(*bytes);
        if (!document) return std::unexpected(document.error());
        files.document = std::move(*document);
    }
    if (auto cover = read_file_prefix(folder / cover_name, max_cover_bytes); cover && cover->size() <= max_cover_bytes) {
        files.cover = std::move(*cover);
    }
    return files;
}

// An entry that is missing or cannot be opened (encrypted, unknown method) counts as absent.
std::optional<core::zip::EntryReader> open_root_entry(const core::zip::Archive& archive, std::string_view name) {
    const auto* entry = archive.find(name);
    if (entry == nullptr) return std::nullopt;
    auto reader = archive.open_entry(*entry);
    if (!reader) return std::nullopt;
    return std::move(*reader);
}

// Opens the file for reading and closes it at once. A file that cannot be opened is thus answered
// with the system's own error rather than the "Could not read zip" text, which is left for damaged
// archives.
Result<void> check_openable(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return os_error();
    ::close(fd);
    return {};
}

Result<PackFiles> read_zip_files(const fs::path& zip) {
    if (auto openable = check_openable(zip); !openable) return std::unexpected(openable.error());
    const auto archive = core::zip::Archive::open(zip);
    if (!archive) return fail(fmt::format("Could not read zip: {}", archive.error()));
    PackFiles files;
    if (auto reader = open_root_entry(*archive, mcmeta_name)) {
        // The ceiling is passed into the read, so there is no size check here as in the folder
        // case; a failure of the read fails the pack.
        const auto bytes = read_entry_bounded(*reader, max_mcmeta_bytes);
        if (!bytes) return std::unexpected(bytes.error());
        auto document = parse_mcmeta(*bytes);
        if (!document) return std::unexpected(document.error());
        files.document = std::move(*document);
    }
    if (auto reader = open_root_entry(*archive, cover_name)) {
        if (auto cover = read_entry_bounded(*reader, max_cover_bytes)) files.cover = std::move(*cover);
    }
    return files;
}

// If the type cannot be determined the pack goes down the zip path, where opening it reports the
// reason.
Result<PackFiles> read_pack_files(const fs::path& pack) {
    std::error_code ec;
    if (fs::is_directory(pack, ec)) return read_folder_files(pack);
    return read_zip_files(pack);
}

// Null for a missing key and also for a value that is no object, so callers can look into untested
// JSON. The pointer refers into `object` and lasts only as long as it does.
const Json* json_member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// "min_format" and "max_format" together declare one range, in either order.
void add_min_max(std::vector<FormatRange>& ranges, const Json& object) {
    const auto* min = json_member(object, "min_format");
    const auto* max = json_member(object, "max_format");
    if (min == nullptr || max == nullptr) return;
    const auto low = json_format_number(*min);
    const auto high = json_format_number(*max);
    if (low && high) ranges.push_back({std::min(*low, *high), std::max(*low, *high)});
}

std::string title_of(std::string_view name) {
    std::string stem = fs::path(std::string(name)).stem().string();
    return stem.empty() ? std::string(name) : stem;
}

// A missing document, "pack" or "description" gives an empty text. The description is handed on as
// JSON, not assumed to be a string.
std::string description_of(const std::optional<Json>& document) {
    if (!document) return {};
    const auto* pack = json_member(*document, "pack");
    const auto* description = pack == nullptr ? nullptr : json_member(*pack, "description");
    return description == nullptr ? std::string() : clean_description(description_text(*description));
}

// The first rule that fits wins: no game version gives the declared range's label, a pack that
// fits or has a copy shows the game version, and any other shows the label of its highest format.
// If that format has no label, the range label is used again.
std::string display_version_of(const PackSummary& summary, std::string_view game_version, bool has_copy) {
    if (game_version.empty()) return summary.format_label;
    if (summary.compatible || has_copy) return std::string(game_version);
    if (summary.pack_format) {
        if (auto label = pack_format_label(*summary.pack_format)) return *label;
    }
    return summary.format_label;
}

}  // namespace pack_metadata_detail

using namespace pack_metadata_detail;

// Collects ranges without merging or sorting, so they can overlap or repeat. Overlays count as
// well, because an overlay can support formats the base pack does not name. Parts of an unexpected
// JSON type are passed over.
std::vector<FormatRange> declared_format_ranges(const nlohmann::ordered_json& document) {
    std::vector<FormatRange> ranges;
    if (const auto* pack = json_member(document, "pack"); pack != nullptr && pack->is_object()) {
        if (const auto* format = json_member(*pack, "pack_format")) {
            if (const auto number = json_format_number(*format)) ranges.push_back({*number, *number});
        }
        if (const auto* supported = json_member(*pack, "supported_formats")) collect_format_ranges(ranges, *supported);
        add_min_max(ranges, *pack);
    }
    const auto* overlays = json_member(document, "overlays");
    const auto* entries = overlays == nullptr ? nullptr : json_member(*overlays, "entries");
    if (entries != nullptr && entries->is_array()) {
        for (const auto& overlay : *entries) {
            if (const auto* formats = json_member(overlay, "formats")) collect_format_ranges(ranges, *formats);
            add_min_max(ranges, overlay);
        }
    }
    return ranges;
}

std::string mcmeta_parse_error(std::string_view parser_message) { return fmt::format("pack.mcmeta: {}", parser_message); }

Result<PackSummary> read_pack_metadata(const fs::path& game_dir, const fs::path& pack_folder, std::string_view name,
                                       std::string_view game_version) {
    const auto pack = resolve_pack_path(pack_folder, name);
    if (!pack) return std::unexpected(pack.error());
    // The fingerprint, not the name, finds the copies and the error note below, so both follow the
    // pack's fingerprint when the pack is renamed.
    const auto fingerprint = cached_pack_fingerprint(game_dir, name, *pack);
    if (!fingerprint) return std::unexpected(fingerprint.error());
    const auto files = read_pack_files(*pack);
    if (!files) return std::unexpected(files.error());

    PackSummary summary;
    summary.name = std::string(name);
    const auto ranges = files->document ? declared_format_ranges(*files->document) : std::vector<FormatRange>{};
    // Compatibility is tested on the separate ranges, not on the span computed below. Ranges 15 to
    // 15 and 18 to 22 give the label for 15 to 22, yet 16 is in neither of them.
    summary.compatible = is_format_compatible(ranges, game_version);
    summary.convertible = !ranges.empty();
    summary.format_label = std::string(unknown_format_label);
    if (!ranges.empty()) {
        const auto lowest = std::ranges::min(ranges, {}, &FormatRange::low).low;
        const auto highest = std::ranges::max(ranges, {}, &FormatRange::high).high;
        summary.pack_format = highest;
        summary.format_label = format_range_label(lowest, highest);
    }
    // Asking for the store folder also creates it, so even a plain listing can write to disk. If
    // that fails, the pack just has no copies.
    if (const auto store = conversion_store_dir(game_dir, *fingerprint)) summary.copies = list_converted_copies(*store);
    const bool has_copy = std::ranges::any_of(summary.copies, [&](const auto& c) { return c.mc_version == game_version; });
    summary.display_version = display_version_of(summary, game_version, has_copy);
    // A copy for this version outweighs an older failure, so the note is looked up only when there
    // is none.
    if (!has_copy) summary.error = conversion_error_note(game_dir, *fingerprint, game_version);
    summary.title = title_of(name);
    summary.description = description_of(files->document);
    if (files->cover) summary.cover_png_base64 = cover_png_base64(*files->cover);
    return summary;
}

}  // namespace ruvo::resource_packs
