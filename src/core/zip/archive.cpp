/*
 * Opens a zip archive from a file or a buffer and serves its entries by name or as streams. Both
 * ways of opening meet in from_source, which reads the central directory before an Archive exists,
 * so a bad directory yields an error and no object. Reading then runs from find through
 * open_entry, where data_offset locates the compressed bytes and a decompressor is put over them.
 * Failures travel back as Result values.
 */
#include "core/zip/archive.hpp"

#include "core/zip/detail/bytes.hpp"
#include "core/zip/detail/central_directory.hpp"
#include "core/zip/detail/decompressor.hpp"
#include "core/zip/detail/errors.hpp"
#include "core/zip/detail/signatures.hpp"

namespace ruvo::core::zip {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

}  // namespace

Archive::Archive(std::shared_ptr<const detail::Source> source, std::vector<Entry> entries,
                 std::uint64_t directory_start, std::string comment)
    : source_(std::move(source)), entries_(std::move(entries)), directory_start_(directory_start),
      comment_(std::move(comment)) {
    // The keys view the names inside entries_, so the index is built from the member and not from
    // the parameter, and entries_ must not change afterwards. Moving the archive keeps the views
    // good, as a moved vector hands over its elements in place.
    by_name_.reserve(entries_.size());
    for (const auto& entry : entries_) {
        // try_emplace keeps the first of several equal names. entry.index must be the entry's
        // position in entries_, because find uses it as a subscript.
        if (!entry.is_encrypted()) by_name_.try_emplace(entry.name, entry.index);
    }
}

Result<Archive> Archive::from_source(std::shared_ptr<const detail::Source> source) {
    auto directory = detail::read_directory(*source);
    if (!directory) return fail(directory.error());
    return Archive(std::move(source), std::move(directory->entries), directory->start, std::move(directory->comment));
}

Result<Archive> Archive::open(const std::filesystem::path& path) {
    auto source = detail::open_file_source(path);
    if (!source) return fail(source.error());
    return from_source(std::move(*source));
}

Result<Archive> Archive::from_bytes(std::string bytes) {
    return from_source(detail::make_bytes_source(std::move(bytes)));
}

// The pointer leads into entries_ and lives no longer than they do.
const Entry* Archive::find(std::string_view name) const {
    const auto hit = by_name_.find(name);
    return hit == by_name_.end() ? nullptr : &entries_[hit->second];
}

// A linear scan in directory order, unlike the hashed find.
const Entry* Archive::find_ignoring_case(std::string_view name) const {
    for (const auto& entry : entries_) {
        if (!entry.is_encrypted() && equal_ignoring_case(entry.name, name)) return &entry;
    }
    return nullptr;
}

// Where the entry's data begins: after its local header, whose name and extra field may differ in
// length from the central directory's.
Result<std::uint64_t> Archive::data_offset(const Entry& entry) const {
    const auto header_text = fmt::format("the local header of entry {}", entry.name);
    auto header = source_->read_exact(entry.local_header_offset, detail::local_header_size, header_text);
    if (!header) return fail(header.error());
    if (detail::load_u32(*header, 0) != detail::local_header_signature) {
        return fail(detail::damaged_entry(entry.name, "has no local header where the directory says"));
    }
    // Offsets 26 and 28 of the local header hold the lengths of its name and extra field.
    const std::uint64_t start = entry.local_header_offset + detail::local_header_size +
                                detail::load_u16(*header, 26) + detail::load_u16(*header, 28);
    // Entry data lies before the central directory.
    if (start > directory_start_ || entry.compressed_size > directory_start_ - start) {
        return fail(detail::damaged_entry(entry.name, "is cut short by the end of the archive"));
    }
    return start;
}

Result<EntryReader> Archive::open_entry(const Entry& entry) const {
    // entries() also lists encrypted entries, so one can arrive here without going through find.
    if (entry.is_encrypted()) return fail(fmt::format("No member {} (it is encrypted)", entry.name));
    auto start = data_offset(entry);
    if (!start) return fail(start.error());
    detail::CompressedInput input(source_, *start, entry.compressed_size, entry.name);
    auto decoder = detail::make_decompressor(entry, std::move(input));
    if (!decoder) return fail(decoder.error());
    return EntryReader(entry, std::move(*decoder));
}

Result<std::string> Archive::read(const Entry& entry, std::uint64_t limit) const {
    if (entry.size > limit) {
        return fail(fmt::format("Entry {} is too large ({} bytes, the limit is {})", entry.name, entry.size, limit));
    }
    auto reader = open_entry(entry);
    if (!reader) return fail(reader.error());
    return reader->read_all();
}

Result<std::string> Archive::read(std::string_view name, std::uint64_t limit) const {
    const Entry* entry = find(name);
    if (!entry) return fail(fmt::format("No member {}", name));
    return read(*entry, limit);
}

}  // namespace ruvo::core::zip
