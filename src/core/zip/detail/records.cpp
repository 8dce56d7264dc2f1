/*
 * Serialises zip records into byte strings and leaves placing them in the file to the caller. A
 * local header comes first with zeros for its CRC and sizes; local_sizes() and local_zip64_sizes()
 * later give the bytes that replace them. Central headers and then the end records follow once the
 * sizes and offsets are known. Local headers use ZIP64 when local_zip64 was set beforehand, while
 * the central and end records decide from the actual values.
 */
#include "core/zip/detail/records.hpp"

#include <algorithm>

#include "core/zip/detail/bytes.hpp"
#include "core/zip/detail/signatures.hpp"

namespace ruvo::core::zip::detail {
namespace {

constexpr std::uint16_t version_plain = 20;
constexpr std::uint16_t version_zip64 = 45;
constexpr std::uint16_t made_by_unix = 3 << 8;

// The limit itself also becomes the sentinel, since a plain 0xFFFFFFFF would be read as a pointer
// to the ZIP64 field.
std::uint32_t narrow(std::uint64_t value) {
    return value >= zip32_limit ? u32_sentinel : static_cast<std::uint32_t>(value);
}

// The ZIP64 field of a central header: only the values too large for their 32-bit fields.
std::string central_zip64_field(const WrittenEntry& entry) {
    std::string values;
    FieldWriter out(values);
    // The format fixes this order, and a reader tells which values are present from the sentinels
    // in the header. The test must therefore match narrow(): an entry whose offset alone is too
    // large gets one 8-byte value, 12 bytes with the field's head.
    for (const std::uint64_t value : {entry.size, entry.compressed_size, entry.local_header_offset}) {
        if (value >= zip32_limit) out.u64(value);
    }
    if (values.empty()) return {};
    std::string field;
    FieldWriter(field).u16(zip64_extra_id).u16(values.size()).bytes(values);
    return field;
}

}  // namespace

std::string local_header(const WrittenEntry& entry) {
    std::string extra;
    // Reserves 4 + 16 = 20 bytes, the amount local_header_size_of() adds, so the sizes can be
    // filled in later without moving the data.
    if (entry.local_zip64) FieldWriter(extra).u16(zip64_extra_id).u16(16).u64(0).u64(0);
    std::string out;
    FieldWriter(out)
        .u32(local_header_signature)
        .u16(entry.local_zip64 ? version_zip64 : version_plain)
        .u16(entry.flags)
        .u16(entry.method)
        .u16(entry.modified.time)
        .u16(entry.modified.date)
        .u32(0)
        .u32(0)
        .u32(0)
        .u16(entry.name.size())
        .u16(extra.size())
        .bytes(entry.name)
        .bytes(extra);
    return out;
}

// Gives 12 bytes in header order, CRC, compressed size, size; the ZIP64 field has the two sizes
// the other way round.
std::string local_sizes(const WrittenEntry& entry) {
    std::string out;
    FieldWriter fields(out);
    fields.u32(entry.crc32);
    if (entry.local_zip64) {
        fields.u32(u32_sentinel).u32(u32_sentinel);
    } else {
        fields.u32(entry.compressed_size).u32(entry.size);
    }
    return out;
}

std::string local_zip64_sizes(const WrittenEntry& entry) {
    std::string out;
    FieldWriter(out).u64(entry.size).u64(entry.compressed_size);
    return out;
}

std::string central_header(const WrittenEntry& entry) {
    const std::string zip64 = central_zip64_field(entry);
    const std::uint16_t version = zip64.empty() ? version_plain : version_zip64;
    std::string out;
    FieldWriter(out)
        .u32(central_header_signature)
        .u16(made_by_unix | version)
        .u16(version)
        .u16(entry.flags)
        .u16(entry.method)
        .u16(entry.modified.time)
        .u16(entry.modified.date)
        .u32(entry.crc32)
        .u32(narrow(entry.compressed_size))
        .u32(narrow(entry.size))
        .u16(entry.name.size())
        .u16(zip64.size())
        .u16(0)  // comment
        .u16(0)  // disk
        .u16(0)  // internal attributes
        .u32(entry.external_attributes)
        .u32(narrow(entry.local_header_offset))
        .bytes(entry.name)
        .bytes(zip64);
    return out;
}

std::string end_records(std::uint64_t entry_count, std::uint64_t directory_offset, std::uint64_t directory_size) {
    std::string out;
    FieldWriter fields(out);
    // A count of exactly 65535 already needs ZIP64, because that value is the 16-bit sentinel.
    const bool zip64 = entry_count >= u16_sentinel || directory_offset >= zip32_limit || directory_size >= zip32_limit;
    if (zip64) {
        const std::uint64_t record_offset = directory_offset + directory_size;
        // The record's size field leaves out the signature and itself, 4 + 8 bytes, so it holds 56
        // - 12 = 44. The record sits right after the central directory, which is where the locator
        // points.
        fields.u32(zip64_end_record_signature)
            .u64(zip64_end_record_size - 12)
            .u16(made_by_unix | version_zip64)
            .u16(version_zip64)
            .u32(0)
            .u32(0)
            .u64(entry_count)
            .u64(entry_count)
            .u64(directory_size)
            .u64(directory_offset);
        fields.u32(zip64_locator_signature).u32(0).u64(record_offset).u32(1);
    }
    // The count turns into the sentinel whenever ZIP64 is used: 10 entries with a directory at 5
    // GiB give 0xFFFF here and 10 in the ZIP64 record.
    const std::uint16_t count = zip64 ? u16_sentinel : static_cast<std::uint16_t>(entry_count);
    fields.u32(end_record_signature)
        .u16(0)
        .u16(0)
        .u16(count)
        .u16(count)
        .u32(narrow(directory_size))
        .u32(narrow(directory_offset))
        .u16(0);
    return out;
}

}  // namespace ruvo::core::zip::detail
