#pragma once
// A zip archive opened for reading: its central directory in memory, its data read on demand
// (with pread from a file, or from a buffer). Opened archives are immutable; reads from several
// threads at once are safe.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/result.hpp"
#include "core/zip/entry.hpp"
#include "core/zip/entry_reader.hpp"

namespace ruvo::core::zip {

namespace detail {
class Source;
}

class Archive {
public:
    static Result<Archive> open(const std::filesystem::path& path);
    static Result<Archive> from_bytes(std::string bytes);

    Archive(Archive&&) noexcept = default;
    Archive& operator=(Archive&&) noexcept = default;
    Archive(const Archive&) = delete;  // the name index points into entries_
    Archive& operator=(const Archive&) = delete;

    const std::vector<Entry>& entries() const { return entries_; }
    const std::string& comment() const { return comment_; }

    // The first entry of exactly this name. Encrypted entries are not found: to the launcher an
    // entry it cannot decrypt is no member at all.
    const Entry* find(std::string_view name) const;
    // The first entry whose name matches when ASCII letters are compared without case.
    const Entry* find_ignoring_case(std::string_view name) const;

    // A stream of the entry's content; encrypted entries and unknown methods are refused here.
    Result<EntryReader> open_entry(const Entry& entry) const;
    // The whole content; an entry whose recorded size is above `limit` is refused before reading.
    Result<std::string> read(const Entry& entry, std::uint64_t limit = UINT64_MAX) const;
    // The whole content of the entry named exactly `name`, or an error that says it is missing.
    Result<std::string> read(std::string_view name, std::uint64_t limit = UINT64_MAX) const;

private:
    Archive(std::shared_ptr<const detail::Source> source, std::vector<Entry> entries, std::uint64_t directory_start,
            std::string comment);
    static Result<Archive> from_source(std::shared_ptr<const detail::Source> source);
    Result<std::uint64_t> data_offset(const Entry& entry) const;

    std::shared_ptr<const detail::Source> source_;
    std::vector<Entry> entries_;
    std::uint64_t directory_start_ = 0;
    std::string comment_;
    std::unordered_map<std::string_view, std::size_t> by_name_;  // views into entries_
};

}  // namespace ruvo::core::zip
