#pragma once
// Finds and parses the central directory: end record, ZIP64 end record and locator, entries.

#include <vector>

#include "core/result.hpp"
#include "core/zip/detail/source.hpp"
#include "core/zip/entry.hpp"

namespace ruvo::core::zip::detail {

struct Directory {
    std::vector<Entry> entries;
    std::uint64_t start = 0;  // where the central directory begins in the source
    std::string comment;
};

Result<Directory> read_directory(const Source& source);

}  // namespace ruvo::core::zip::detail
