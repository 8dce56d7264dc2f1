#pragma once
// One member of a zip archive as its central directory describes it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ruvo::core::zip {

// Compression method ids of the zip format that the reader knows.
enum class Method : std::uint16_t {
    stored = 0,
    deflate = 8,
    deflate64 = 9,
    bzip2 = 12,
    lzma = 14,
    zstd_legacy = 20,  // the id older tools wrote before 93 was assigned
    zstd = 93,
    xz = 95,
};

struct Entry {
    std::string name;  // UTF-8; "/" separators as stored, a folder ends with "/"
    std::uint64_t size = 0;             // uncompressed
    std::uint64_t compressed_size = 0;
    std::uint32_t crc32 = 0;
    std::uint16_t method = 0;           // raw id; compare with Method
    std::uint16_t flags = 0;            // general purpose bit flags
    std::uint16_t made_by = 0;          // "version made by": host system in the high byte
    std::uint32_t external_attributes = 0;
    std::optional<std::uint32_t> unix_mode;  // st_mode bits, when the archive records them
    std::chrono::sys_seconds modified{};     // DOS fields read as UTC, or the Unix time extra field
    std::uint64_t local_header_offset = 0;   // from the start of the archive's own data
    std::size_t index = 0;                   // position in the central directory

    bool is_encrypted() const { return (flags & 0x0001) != 0; }
    bool has_data_descriptor() const { return (flags & 0x0008) != 0; }
    bool is_directory() const;
    bool is_symlink() const;
};

}  // namespace ruvo::core::zip
