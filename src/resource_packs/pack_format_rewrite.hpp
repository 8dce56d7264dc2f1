#pragma once
// Making a pack declare one pack format: in a pack.mcmeta document, and in a zip pack copied
// into a new zip. A converted copy must declare the format of the version it was made for,
// also when the converter stopped short of it or was not needed.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/zip/writer.hpp"

namespace ruvo::resource_packs {

// Every entry the pack writers make: deflate 6, no ZIP64, the writer's one time.
inline constexpr core::zip::EntryOptions pack_entry_options{.level = 6, .zip64 = false};

// The root pack.mcmeta is read whole; more than this is refused.
inline constexpr std::uint64_t pack_mcmeta_read_limit = 512 * 1024;

// Sets "pack" → "pack_format" to `format`, with "supported_formats" {min, max} for formats up
// to 64 and "min_format"/"max_format" from 65 on (the other form removed). The document comes
// back pretty (two spaces), keys in byte order, without a final line break; a leading byte
// order mark is dropped.
Result<std::string> set_pack_format_in_mcmeta(std::string_view document, std::int32_t format);

// Copies a zip pack entry by entry into a new zip at `destination`, "\" in names turned into
// "/", the root "pack.mcmeta" rewritten to `format`. An unsafe name ends the copy; the
// incomplete destination is left for the caller, who writes to a partial name.
Result<void> copy_zip_pack_with_format(const std::filesystem::path& source,
                                       const std::filesystem::path& destination, std::int32_t format);

}  // namespace ruvo::resource_packs
