#pragma once
// The records the writer emits: local headers, central directory headers and the end records.

#include <cstdint>
#include <string>
#include <vector>

#include "core/zip/detail/text.hpp"

namespace ruvo::core::zip::detail {

inline constexpr std::uint64_t zip32_limit = 0xFFFFFFFF;  // values from here on need ZIP64
// The MS-DOS directory bit of an entry's external attributes.
inline constexpr std::uint32_t dos_directory_attribute = 0x10;

struct WrittenEntry {
    std::string name;
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    DosDateTime modified;
    std::uint32_t external_attributes = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t size = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t local_header_offset = 0;
    bool local_zip64 = false;  // the local header carries a ZIP64 field for the sizes
};

// A local header with zero CRC and sizes, to be patched by local_sizes() once they are known.
std::string local_header(const WrittenEntry& entry);
// The CRC and size fields of the local header, from its offset 14 on, and the ZIP64 sizes after the name.
std::string local_sizes(const WrittenEntry& entry);
std::string local_zip64_sizes(const WrittenEntry& entry);
inline constexpr std::size_t local_sizes_offset = 14;

// The full length of the entry's local header, name and extra field included.
inline std::size_t local_header_size_of(const WrittenEntry& entry) {
    return 30 + entry.name.size() + (entry.local_zip64 ? 20 : 0);
}

std::string central_header(const WrittenEntry& entry);
// The ZIP64 end record and locator when needed, then the end record.
std::string end_records(std::uint64_t entry_count, std::uint64_t directory_offset, std::uint64_t directory_size);

}  // namespace ruvo::core::zip::detail
