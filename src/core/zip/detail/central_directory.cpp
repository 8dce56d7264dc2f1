/*
 * Turns the central directory into a list of entries. read_directory takes the end record, lets
 * locate_directory settle where the directory really starts, reads it whole and runs parse_header
 * until no further header signature follows. The difference between recorded and actual start is
 * added to the local header offsets, and the number of headers found is checked against the end
 * record last.
 */
#include "core/zip/detail/central_directory.hpp"

#include "core/zip/detail/bytes.hpp"
#include "core/zip/detail/end_record.hpp"
#include "core/zip/detail/errors.hpp"
#include "core/zip/detail/extra_fields.hpp"
#include "core/zip/detail/signatures.hpp"
#include "core/zip/detail/text.hpp"

namespace ruvo::core::zip::detail {
namespace {

constexpr std::uint16_t utf8_flag = 0x0800;

// The UTF-8 flag wins, then the Unicode path extra field, and only then are the bytes taken as
// code page 437.
std::string decode_name(std::string_view raw, std::uint16_t flags, const Extras& extras) {
    if (flags & utf8_flag) return std::string(raw);
    if (extras.unicode_name) return *extras.unicode_name;
    return cp437_to_utf8(raw);
}

// The Unix mode sits in the upper 16 bits: 0x81A40000 gives 0x81A4, octal 100644, a regular file
// with mode 644. Zero there counts as no mode recorded.
std::optional<std::uint32_t> unix_mode_of(std::uint32_t external_attributes) {
    const std::uint32_t mode = external_attributes >> 16;
    if (mode == 0) return std::nullopt;
    return mode;
}

// One central directory header at the reader's position.
Result<Entry> parse_header(FieldReader& fields, std::size_t index) {
    const auto where = [&] { return fmt::format("central directory header {}", index + 1); };
    if (fields.u32() != central_header_signature) return fail(damaged(where() + " has a bad signature"));
    Entry entry;
    entry.index = index;
    entry.made_by = fields.u16();
    fields.u16();  // version needed
    entry.flags = fields.u16();
    entry.method = fields.u16();
    DosDateTime stamp;
    stamp.time = fields.u16();
    stamp.date = fields.u16();
    entry.crc32 = fields.u32();
    // The 32-bit sizes and offset go through WideFields first, because a sentinel value in them
    // stands for a 64-bit value in the extra field, which is read further down.
    WideFields wide{.compressed_size = fields.u32()};
    wide.size = fields.u32();
    const std::uint16_t name_length = fields.u16();
    const std::uint16_t extra_length = fields.u16();
    const std::uint16_t comment_length = fields.u16();
    fields.u16();  // disk number start
    fields.u16();  // internal attributes
    entry.external_attributes = fields.u32();
    wide.local_header_offset = fields.u32();
    const auto raw_name = fields.bytes(name_length);
    const auto extra = fields.bytes(extra_length);
    fields.skip(comment_length);
    // One check covers all the reads above, so no field may be trusted before this point.
    if (fields.short_read()) return fail(damaged(where() + " is cut short"));

    if (!apply_zip64(extra, wide)) return fail(damaged(where() + " lacks its ZIP64 sizes"));
    const Extras extras = parse_extras(extra, raw_name);
    entry.name = decode_name(raw_name, entry.flags, extras);
    entry.size = wide.size;
    entry.compressed_size = wide.compressed_size;
    entry.local_header_offset = wide.local_header_offset;
    entry.unix_mode = unix_mode_of(entry.external_attributes);
    // The extra field's Unix time is preferred to the DOS stamp when both are there.
    entry.modified = extras.unix_mtime ? std::chrono::sys_seconds{std::chrono::seconds{*extras.unix_mtime}}
                                       : from_dos(stamp);
    return entry;
}

// The central directory's position: as recorded, or shifted by data prepended to the archive.
Result<std::uint64_t> locate_directory(const Source& source, const EndRecord& end) {
    // Cannot wrap: read_end_record rejects a directory size greater than directory_end.
    const std::uint64_t expected = end.directory_end - end.directory_size;
    // An empty archive has no header whose signature could be tested.
    if (end.entry_count == 0 && end.directory_size == 0) return expected;
    for (const std::uint64_t candidate : {end.directory_offset, expected}) {
        if (candidate + 4 > source.size()) continue;
        auto signature = source.read_exact(candidate, 4, "central directory");
        if (signature && load_u32(*signature, 0) == central_header_signature) return candidate;
    }
    return fail(damaged("the central directory is not where the end record says"));
}

}  // namespace

Result<Directory> read_directory(const Source& source) {
    auto end = read_end_record(source);
    if (!end) return fail(end.error());
    auto start = locate_directory(source, *end);
    if (!start) return fail(start.error());
    // With 100 bytes prepended, a directory recorded at 5000 is found at 5100, so the shift is
    // 100. It is 0 when the recorded offset was right.
    const std::uint64_t shift = *start - std::min(*start, end->directory_offset);
    if (end->directory_size > source.size() - *start) return fail(damaged("the central directory is cut short"));
    auto raw = source.read_exact(*start, end->directory_size, "the central directory");
    if (!raw) return fail(raw.error());

    Directory directory;
    directory.start = *start;
    directory.comment = std::move(end->comment);
    // The recorded count is capped by how many headers the bytes could hold, so a wrong count
    // cannot cause a huge allocation.
    directory.entries.reserve(std::min<std::uint64_t>(end->entry_count, raw->size() / central_header_size));
    FieldReader fields(*raw);
    // Read every header the directory holds: some writers let a count above 65,535 wrap around.
    while (fields.remaining() >= central_header_size && load_u32(*raw, fields.position()) == central_header_signature) {
        auto entry = parse_header(fields, directory.entries.size());
        if (!entry) return fail(entry.error());
        entry->local_header_offset += shift;
        directory.entries.push_back(std::move(*entry));
    }
    const std::uint64_t found = directory.entries.size();
    // Without ZIP64 only the low 16 bits can be compared: 65,537 headers match a recorded count of
    // 1.
    const bool count_matches = end->zip64 ? found == end->entry_count : (found & 0xFFFF) == end->entry_count;
    if (!count_matches) {
        return fail(damaged(fmt::format("the central directory holds {} entries, its end record says {}",
                                        found, end->entry_count)));
    }
    return directory;
}

}  // namespace ruvo::core::zip::detail
