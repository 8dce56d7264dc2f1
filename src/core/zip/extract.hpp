#pragma once
// Unpacks an archive into a folder without letting any entry reach outside it.
//
// Every name is checked with safe_entry_path before anything is written. Symbolic links are never
// created: a link entry is refused (the default) or skipped. Folders are walked with
// O_NOFOLLOW, so a link already inside the target is never followed, and files are created
// exclusively. The caps count the bytes actually decompressed, and the reader never yields more
// than an entry's recorded size, so an entry that lies about its size stops the extraction too.
// Encrypted entries are no members to the launcher: they are skipped and counted.

#include <cstdint>
#include <filesystem>

#include "core/result.hpp"
#include "core/zip/archive.hpp"

namespace ruvo::core::zip {

enum class LinkEntries { refuse, skip };

struct ExtractOptions {
    std::uint64_t max_entry_size = 4ull << 30;
    std::uint64_t max_total_size = 8ull << 30;
    std::uint64_t max_entries = 100'000;
    LinkEntries links = LinkEntries::refuse;
    // Replace files that already exist in the target (never folders); otherwise such an entry fails.
    bool replace_existing = false;
};

struct ExtractSummary {
    std::uint64_t files = 0;
    std::uint64_t directories = 0;
    std::uint64_t bytes = 0;
    std::uint64_t skipped_links = 0;
    std::uint64_t skipped_encrypted = 0;
};

// Creates `target` when missing. On failure what was extracted so far stays; a partly written
// file is removed.
Result<ExtractSummary> extract(const Archive& archive, const std::filesystem::path& target,
                               const ExtractOptions& options = {});

}  // namespace ruvo::core::zip
