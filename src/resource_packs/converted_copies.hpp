#pragma once
// The converted copies kept in a pack's store folder and the note of its last failed conversion.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/schema.hpp"

namespace ruvo::resource_packs {

struct ConvertedCopy {
    std::string mc_version;
    std::uint64_t bytes = 0;
    std::int64_t created_unix = 0;     // 0 without a readable sidecar
    std::optional<std::string> note;  // null without one
};

constexpr auto json_fields(json::For<ConvertedCopy>) {
    return json::record<ConvertedCopy>("ConvertedCopy", json::field("mcVersion", &ConvertedCopy::mc_version),
                                       json::field("bytes", &ConvertedCopy::bytes),
                                       json::field("createdUnix", &ConvertedCopy::created_unix),
                                       json::field("note", &ConvertedCopy::note));
}

// Every "<version>.zip" of the folder whose version passes the game-version rule, with its
// sidecar's time and note, sorted by version as bytes. A folder that cannot be listed has none.
std::vector<ConvertedCopy> list_converted_copies(const std::filesystem::path& store_folder);

// The trimmed "<version>.error" of the pack's store folder; nothing when it is missing, empty,
// unreadable, or when the version is no valid game version (it would name a file elsewhere).
std::optional<std::string> conversion_error_note(const std::filesystem::path& game_dir,
                                                 std::string_view conversion_id, std::string_view version);

}  // namespace ruvo::resource_packs
