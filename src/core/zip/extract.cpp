/*
 * Extracts an archive in two passes. The first walks all entries, applies the limits and link
 * policy, and builds a list of what to write; the second creates folders and files from that list
 * in archive order. One summary is shared by both passes: planning counts the skipped entries,
 * extraction counts files, folders and bytes. The first error ends the run, and the caller then
 * gets the error instead of the summary.
 */
#include "core/zip/extract.hpp"

#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "core/zip/detail/folder_tree.hpp"
#include "core/zip/entry_path.hpp"

namespace ruvo::core::zip {
namespace {

constexpr std::size_t copy_chunk = 256 * 1024;

// Points into the archive's own entry list, so the archive must outlive the plan.
struct Planned {
    const Entry* entry;
    std::vector<std::string> parts;
};

std::string too_large(const Entry& entry, std::uint64_t limit) {
    return fmt::format("Entry {} is larger than the extraction limit of {} bytes", entry.name, limit);
}

std::string total_too_large(const Entry& entry, std::uint64_t limit) {
    return fmt::format("Extracting entry {} would pass the limit of {} bytes for the whole archive", entry.name, limit);
}

// Everything is checked before the first byte is written: names, links and recorded sizes.
Result<std::vector<Planned>> plan(const Archive& archive, const ExtractOptions& options, ExtractSummary& summary) {
    const auto& entries = archive.entries();
    if (entries.size() > options.max_entries) {
        return fail(fmt::format("The archive holds {} entries, more than the limit of {}", entries.size(),
                                options.max_entries));
    }
    std::vector<Planned> planned;
    planned.reserve(entries.size());
    std::uint64_t total = 0;
    for (const auto& entry : entries) {
        // Names are checked before the skips below, so a bad name fails the extraction even on an
        // entry that would be skipped.
        auto parts = safe_entry_path(entry.name);
        if (!parts) return fail(parts.error());
        // Links are tested before encryption: an encrypted link is refused or counted as a link,
        // not as an encrypted entry.
        if (entry.is_symlink()) {
            if (options.links == LinkEntries::refuse) {
                return fail(fmt::format("Refusing entry {}: it is a symbolic link", entry.name));
            }
            ++summary.skipped_links;
            continue;
        }
        if (entry.is_encrypted()) {
            ++summary.skipped_encrypted;
            continue;
        }
        if (entry.size > options.max_entry_size) return fail(too_large(entry, options.max_entry_size));
        // Compares with what is left of the limit instead of adding first, because a huge recorded
        // size could wrap the sum. With a limit of 10 and a total of 7, an entry of 4 exceeds the
        // remaining 3 and fails.
        if (entry.size > options.max_total_size - std::min(total, options.max_total_size)) {
            return fail(total_too_large(entry, options.max_total_size));
        }
        total += entry.size;
        planned.push_back({&entry, std::move(*parts)});
    }
    return planned;
}

// Drops the file type, setuid, setgid and sticky bits, and gives the owner read and write access:
// 0104555 becomes 0755. Without a recorded mode the file gets 0644.
unsigned file_mode(const Entry& entry) { return entry.unix_mode ? (*entry.unix_mode & 0777) | 0600 : 0644; }

void set_modified(int fd, const Entry& entry) {
    const timespec stamp{.tv_sec = entry.modified.time_since_epoch().count(), .tv_nsec = 0};
    const timespec times[2] = {stamp, stamp};
    ::futimens(fd, times);  // a time that cannot be set is no reason to fail the extraction
}

// Writes planned items one at a time through a single buffer, which copy() fills and write_all()
// drains. The archive, options and summary are held by reference and must outlive it.
class Extraction {
public:
    Extraction(const Archive& archive, detail::FolderTree tree, const ExtractOptions& options, ExtractSummary& summary)
        : archive_(archive), tree_(std::move(tree)), options_(options), summary_(summary), buffer_(copy_chunk) {}

    Result<void> run(const Planned& item) {
        const Entry& entry = *item.entry;
        const auto parts = std::span<const std::string>(item.parts);
        if (entry.is_directory()) {
            auto folder = tree_.folder(parts, 0755);
            if (!folder) return fail(fmt::format("Could not extract {}: {}", entry.name, folder.error()));
            ++summary_.directories;
            return {};
        }
        // The plan holds at least one part per item, so the subtraction cannot wrap. A file
        // directly in the target leaves an empty span here.
        auto folder = tree_.folder(parts.first(parts.size() - 1), 0755);
        if (!folder) return fail(fmt::format("Could not extract {}: {}", entry.name, folder.error()));
        auto file = tree_.create_file(*folder, parts.back(), file_mode(entry), options_.replace_existing);
        if (!file) return fail(fmt::format("Could not extract {}: {}", entry.name, file.error()));
        auto copied = copy(entry, file->get());
        // A failure in the middle, including a size or CRC mismatch found at the end of the data,
        // removes the file so that no damaged content stays under its final name.
        if (!copied) {
            ::unlinkat(*folder, parts.back().c_str(), 0);
            return copied;
        }
        // Comes after the copy because each write would set the modification time again.
        set_modified(file->get(), entry);
        ++summary_.files;
        return {};
    }

private:
    Result<void> copy(const Entry& entry, int fd) {
        auto reader = archive_.open_entry(entry);
        if (!reader) return fail(reader.error());
        while (true) {
            auto got = reader->read(buffer_);
            if (!got) return fail(got.error());
            // The reader returns 0 only after its size and CRC checks passed, so reaching this
            // line means the content is complete.
            if (*got == 0) return {};
            if (reader->produced() > options_.max_entry_size) return fail(too_large(entry, options_.max_entry_size));
            // Counts across all files of the run, and before the write, so the chunk that passes
            // the limit never reaches the disk.
            summary_.bytes += *got;
            if (summary_.bytes > options_.max_total_size) return fail(total_too_large(entry, options_.max_total_size));
            if (auto written = write_all(fd, *got); !written) {
                return fail(fmt::format("Could not extract {}: {}", entry.name, written.error()));
            }
        }
    }

    Result<void> write_all(int fd, std::size_t count) {
        std::size_t done = 0;
        while (done < count) {
            // A write may take fewer bytes than asked, so the loop goes on from where the last one
            // stopped; a call interrupted by a signal is repeated.
            const ssize_t wrote = ::write(fd, buffer_.data() + done, count - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote < 0) return os_error();
            done += static_cast<std::size_t>(wrote);
        }
        return {};
    }

    const Archive& archive_;
    detail::FolderTree tree_;
    const ExtractOptions& options_;
    ExtractSummary& summary_;
    std::vector<char> buffer_;
};

}  // namespace

Result<ExtractSummary> extract(const Archive& archive, const std::filesystem::path& target,
                               const ExtractOptions& options) {
    ExtractSummary summary;
    // Planning precedes opening the target, so a refused archive leaves the disk untouched.
    auto planned = plan(archive, options, summary);
    if (!planned) return fail(planned.error());
    auto tree = detail::FolderTree::open(target);
    if (!tree) return fail(tree.error());
    Extraction extraction(archive, std::move(*tree), options, summary);
    for (const auto& item : *planned) {
        if (auto done = extraction.run(item); !done) return fail(done.error());
    }
    return summary;
}

}  // namespace ruvo::core::zip
