/*
 * Reads what the store keeps for a pack: its converted copies and the text of a failed conversion.
 * The lister takes versions from file names, adds size and sidecar data to each, and sorts the
 * result. Missing details leave defaults in a copy, while a broken directory scan drops the whole
 * list. The error note is looked up separately, by game folder, conversion id and version.
 */
#include "resource_packs/converted_copies.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "core/read_file.hpp"
#include "core/text/utf8.hpp"
#include "resource_packs/copy_sidecar.hpp"
#include "resource_packs/pack_paths.hpp"

namespace ruvo::resource_packs {

namespace fs = std::filesystem;

namespace converted_copies_detail {

constexpr std::string_view copy_extension = ".zip";

// The version a copy's file name gives, when the name is one.
std::optional<std::string> copy_version(const fs::path& file_name) {
    const std::string name = file_name.string();
    if (!core::is_valid_utf8(name) || !name.ends_with(copy_extension)) return std::nullopt;
    // "1.21.4.zip" has ten characters; without the last four it gives "1.21.4". The rule below
    // then filters out other zip files.
    std::string version = name.substr(0, name.size() - copy_extension.size());
    if (!is_valid_mc_version(version)) return std::nullopt;
    return version;
}

// The copy is listed whether or not this succeeds; without a readable sidecar its time stays 0 and
// its note empty.
void add_sidecar(const fs::path& store_folder, ConvertedCopy& copy) {
    const auto text = core::read_file_bytes(store_folder / copy_sidecar_file_name(copy.mc_version));
    if (!text) return;
    auto sidecar = read_copy_sidecar(*text);
    if (!sidecar) return;
    copy.created_unix = sidecar->created_unix;
    copy.note = std::move(sidecar->note);
}

}  // namespace converted_copies_detail

using namespace converted_copies_detail;

std::vector<ConvertedCopy> list_converted_copies(const fs::path& store_folder) {
    std::vector<ConvertedCopy> copies;
    std::error_code ec;
    fs::directory_iterator entries(store_folder, ec);
    if (ec) return {};
    for (; entries != fs::directory_iterator(); entries.increment(ec)) {
        if (ec) return {};
        auto version = copy_version(entries->path().filename());
        if (!version) continue;
        std::error_code size_ec;
        const auto size = entries->file_size(size_ec);
        // A size that cannot be read is shown as 0 instead of hiding the copy. The separate error
        // code keeps this apart from a failure of the scan itself.
        ConvertedCopy copy{std::move(*version), size_ec ? 0 : size, 0, std::nullopt};
        add_sidecar(store_folder, copy);
        copies.push_back(std::move(copy));
    }
    // A failed increment ends the loop, so this catches it and returns no partial list.
    if (ec) return {};
    // The order is by text, not by release: "1.21.10" comes before "1.21.9", because '1' sorts
    // below '9'.
    std::ranges::stable_sort(copies, {}, &ConvertedCopy::mc_version);
    return copies;
}

std::optional<std::string> conversion_error_note(const fs::path& game_dir, std::string_view conversion_id,
                                                 std::string_view version) {
    // Checked before the version is put into a file name.
    if (!is_valid_mc_version(version)) return std::nullopt;
    const auto folder = conversion_store_dir(game_dir, conversion_id);
    if (!folder) return std::nullopt;
    const auto text = core::read_file_bytes(*folder / fmt::format("{}.error", version));
    if (!text) return std::nullopt;
    // Lossy decoding keeps a note readable even when it contains invalid bytes. A file holding
    // only a line break trims to nothing and counts as no note.
    const std::string note(core::trim_white_space(core::decode_utf8_lossy(*text)));
    if (note.empty()) return std::nullopt;
    return note;
}

}  // namespace ruvo::resource_packs
