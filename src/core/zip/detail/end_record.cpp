#include "core/zip/detail/end_record.hpp"

#include <algorithm>
#include <optional>

#include "core/zip/detail/bytes.hpp"
#include "core/zip/detail/errors.hpp"
#include "core/zip/detail/signatures.hpp"

namespace ruvo::core::zip::detail {
namespace {

constexpr std::size_t max_comment = 0xFFFF;

// The end record's position in `tail`: the last signature whose comment ends exactly at the end
// of the data, or else the last signature whose record fits (some tools leave bytes behind it).
std::optional<std::size_t> find_end_signature(std::string_view tail) {
    std::optional<std::size_t> fitting;
    for (std::size_t at = tail.size() - end_record_size + 1; at-- > 0;) {
        if (load_u32(tail, at) != end_record_signature) continue;
        const std::size_t comment = load_u16(tail, at + 20);
        if (at + end_record_size + comment == tail.size()) return at;
        if (!fitting && at + end_record_size + comment <= tail.size()) fitting = at;
    }
    return fitting;
}

// Replaces the plain end record's fields with those of the ZIP64 end record it points to.
Result<void> read_zip64_end(const Source& source, std::uint64_t end_position, EndRecord& record) {
    if (end_position < zip64_locator_size) return {};
    auto locator = source.read_exact(end_position - zip64_locator_size, zip64_locator_size, "ZIP64 locator");
    if (!locator) return fail(locator.error());
    FieldReader fields(*locator);
    if (fields.u32() != zip64_locator_signature) return {};
    fields.u32();  // disk of the ZIP64 end record
    std::uint64_t position = fields.u64();
    // With data before the archive, the recorded position is off; the record sits just before the locator.
    const std::uint64_t expected = end_position - zip64_locator_size - std::min<std::uint64_t>(
        end_position - zip64_locator_size, zip64_end_record_size);
    for (const std::uint64_t candidate : {position, expected}) {
        auto raw = source.read_exact(candidate, zip64_end_record_size, "ZIP64 end record");
        if (!raw || load_u32(*raw, 0) != zip64_end_record_signature) continue;
        FieldReader end(*raw);
        end.skip(4 + 8 + 2 + 2);
        const std::uint32_t disk = end.u32();
        const std::uint32_t directory_disk = end.u32();
        if (disk != 0 || directory_disk != 0) return fail("Split archives are not supported");
        end.u64();  // entries on this disk
        record.entry_count = end.u64();
        record.directory_size = end.u64();
        record.directory_offset = end.u64();
        record.directory_end = candidate;
        record.zip64 = true;
        return {};
    }
    return fail(damaged("the ZIP64 end record is missing"));
}

}  // namespace

Result<EndRecord> read_end_record(const Source& source) {
    const std::uint64_t size = source.size();
    if (size < end_record_size) return fail("Not a zip archive (no end of central directory record)");
    const std::size_t tail_size = std::min<std::uint64_t>(size, end_record_size + max_comment);
    auto tail = source.read_exact(size - tail_size, tail_size, "the end of the archive");
    if (!tail) return fail(tail.error());
    const auto at = find_end_signature(*tail);
    if (!at) return fail("Not a zip archive (no end of central directory record)");

    FieldReader fields(std::string_view(*tail).substr(*at + 4));
    const std::uint16_t disk = fields.u16();
    const std::uint16_t directory_disk = fields.u16();
    fields.u16();  // entries on this disk
    EndRecord record;
    record.entry_count = fields.u16();
    record.directory_size = fields.u32();
    record.directory_offset = fields.u32();
    record.comment = std::string(fields.bytes(fields.u16()));
    const std::uint64_t end_position = size - tail_size + *at;
    record.directory_end = end_position;

    if (auto zip64 = read_zip64_end(source, end_position, record); !zip64) return fail(zip64.error());
    if (!record.zip64 && (disk != 0 || directory_disk != 0)) return fail("Split archives are not supported");
    if (record.directory_size > record.directory_end) {
        return fail(damaged("the central directory is larger than the archive"));
    }
    return record;
}

}  // namespace ruvo::core::zip::detail
