#pragma once
// Reads with a ceiling, for files inside packs from anywhere: never more than limit + 1 bytes are
// read, so a huge or lying member costs no more than its limit.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/zip/entry_reader.hpp"

namespace ruvo::resource_packs {

inline constexpr std::string_view entry_too_large_error = "File is too large to read safely.";

// The entry's content when it holds at most `limit` bytes; else "File is too large to read
// safely.", or the reader's error text.
Result<std::string> read_entry_bounded(core::zip::EntryReader& reader, std::uint64_t limit);

// At most limit + 1 bytes of a file (a longer result means the file is too large), or the
// system error text.
Result<std::string> read_file_prefix(const std::filesystem::path& file, std::uint64_t limit);

}  // namespace ruvo::resource_packs
