#pragma once
// The records at the end of an archive that locate its central directory.

#include <cstdint>
#include <string>

#include "core/result.hpp"
#include "core/zip/detail/source.hpp"

namespace ruvo::core::zip::detail {

struct EndRecord {
    std::uint64_t entry_count = 0;
    std::uint64_t directory_size = 0;
    std::uint64_t directory_offset = 0;  // as recorded, before any correction for leading data
    std::uint64_t directory_end = 0;     // where the central directory should end in the source
    bool zip64 = false;
    std::string comment;
};

Result<EndRecord> read_end_record(const Source& source);

}  // namespace ruvo::core::zip::detail
