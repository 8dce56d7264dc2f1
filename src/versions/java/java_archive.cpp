/*
 * Unpacks a Java runtime by sniffing the archive's format, walking its entries and feeding each
 * one to a RuntimeTreeWriter for the destination. A tar.gz is read through libarchive as a
 * forward-only stream, a zip through the entry list of core::zip. Both loops poll for cancellation
 * before each entry and stop at the first error. The writer's finish() must come last and is
 * reached only when the whole walk succeeded.
 */
#include "versions/java/java_archive.hpp"

#include <array>
#include <fstream>
#include <memory>

#include <archive.h>
#include <archive_entry.h>

#include "core/zip/archive.hpp"
#include "versions/java/runtime_tree.hpp"

namespace fs = std::filesystem;

namespace ruvo::versions {

namespace java_archive_detail {

enum class RuntimeArchiveKind { tar_gz, zip, unknown };

// Bounds the read of a zip link entry, whose content is the path it points to.
constexpr std::uint64_t zip_link_target_limit = 4096;
// For zip entries that carry no Unix mode; it has no execute bits.
constexpr unsigned zip_default_file_mode = 0644;

Result<RuntimeArchiveKind> sniff_archive(const fs::path& archive) {
    std::ifstream in(archive, std::ios::binary);
    if (!in) return os_error();
    std::array<char, 4> head{};
    in.read(head.data(), head.size());
    // Uses gcount because a file shorter than four bytes fills only part of the buffer, and the
    // zero padding must not be compared.
    const std::string_view bytes(head.data(), static_cast<std::size_t>(in.gcount()));
    // Two fixed bytes open a gzip file. A zip opens with a local file header, or with its
    // end-of-directory record when it has no entries.
    if (bytes.starts_with("\x1f\x8b")) return RuntimeArchiveKind::tar_gz;
    if (bytes.starts_with("PK\x03\x04") || bytes.starts_with("PK\x05\x06")) return RuntimeArchiveKind::zip;
    return RuntimeArchiveKind::unknown;
}

// Lets unique_ptr release the reader on every return path; archive_read_free also closes it.
struct ArchiveFree {
    void operator()(struct archive* handle) const { archive_read_free(handle); }
};

std::string libarchive_error(struct archive* handle) {
    // libarchive returns null when it has no text for a failure, and a std::string must not be
    // built from null.
    const char* text = archive_error_string(handle);
    return text != nullptr ? text : "Unreadable archive.";
}

Result<void> add_tar_entry(struct archive* handle, struct archive_entry* entry, RuntimeTreeWriter& tree) {
    const char* raw_name = archive_entry_pathname(entry);
    if (raw_name == nullptr) return {};
    const std::string_view name = strip_archive_top_folder(raw_name);
    // Nothing is left of the name, as with the top folder itself, so there is nothing to create.
    if (name.empty()) return {};
    // Tested before the file type, since a tar hard link can be reported as a regular file and
    // would then be written without its content. Its target is a path within the archive and loses
    // the top folder too, whereas a symlink's target is passed on unchanged.
    if (const char* hardlink = archive_entry_hardlink(entry)) {
        return tree.add_hardlink(name, strip_archive_top_folder(hardlink));
    }
    switch (archive_entry_filetype(entry)) {
        case AE_IFDIR: return tree.add_directory(name);
        case AE_IFLNK: {
            const char* target = archive_entry_symlink(entry);
            return target != nullptr ? tree.add_symlink(name, target) : Result<void>{};
        }
        case AE_IFREG: {
            // Reads from the entry the handle currently stands on, so the data has to be consumed
            // before the next header is read. Zero marks the end of the entry.
            const StreamRead read = [handle](std::span<char> buffer) -> Result<std::size_t> {
                const la_ssize_t got = archive_read_data(handle, buffer.data(), buffer.size());
                if (got < 0) return fail(libarchive_error(handle));
                return static_cast<std::size_t>(got);
            };
            return tree.add_file(name, static_cast<unsigned>(archive_entry_perm(entry)), read);
        }
        default: return {};  // devices and pipes have no place in a runtime
    }
}

Result<void> extract_tar_gz(const fs::path& archive, RuntimeTreeWriter& tree, const launch::LaunchStop& stop) {
    std::unique_ptr<struct archive, ArchiveFree> handle(archive_read_new());
    if (!handle) return fail("Out of memory.");
    archive_read_support_filter_gzip(handle.get());
    archive_read_support_format_tar(handle.get());
    if (archive_read_open_filename(handle.get(), archive.c_str(), 65536) != ARCHIVE_OK) {
        return fail(libarchive_error(handle.get()));
    }
    for (;;) {
        if (auto live = launch::check_launch_cancelled(stop); !live) return live;
        struct archive_entry* entry = nullptr;
        const int status = archive_read_next_header(handle.get(), &entry);
        if (status == ARCHIVE_EOF) return {};
        // An entry that came with a warning is still used; the codes below ARCHIVE_WARN mean
        // failed or fatal and end the walk.
        if (status < ARCHIVE_WARN) return fail(libarchive_error(handle.get()));
        if (auto added = add_tar_entry(handle.get(), entry, tree); !added) return added;
    }
}

Result<void> add_zip_entry(const core::zip::Archive& zip, const core::zip::Entry& entry, RuntimeTreeWriter& tree) {
    const std::string_view name = strip_archive_top_folder(entry.name);
    if (name.empty()) return {};
    // In a zip, a trailing slash on the name is what marks a directory.
    if (entry.name.ends_with('/')) return tree.add_directory(name);
    if (entry.is_symlink()) {
        auto target = zip.read(entry, zip_link_target_limit);
        if (!target) return fail(target.error());
        return tree.add_symlink(name, std::move(*target));
    }
    auto reader = zip.open_entry(entry);
    if (!reader) return fail(reader.error());
    // Borrows the local reader, so this callback must not be used after add_file returns.
    const StreamRead read = [&reader](std::span<char> buffer) { return reader->read(buffer); };
    return tree.add_file(name, entry.unix_mode.value_or(zip_default_file_mode), read);
}

Result<void> extract_zip(const fs::path& archive, RuntimeTreeWriter& tree, const launch::LaunchStop& stop) {
    auto zip = core::zip::Archive::open(archive);
    if (!zip) return fail(zip.error());
    for (const core::zip::Entry& entry : zip->entries()) {
        if (auto live = launch::check_launch_cancelled(stop); !live) return live;
        if (auto added = add_zip_entry(*zip, entry, tree); !added) return added;
    }
    return {};
}

}  // namespace java_archive_detail

Result<void> extract_java_runtime(const fs::path& archive, const fs::path& dest, const launch::LaunchStop& stop) {
    using java_archive_detail::RuntimeArchiveKind;
    auto kind = java_archive_detail::sniff_archive(archive);
    if (!kind) return fail(kind.error());
    RuntimeTreeWriter tree(dest, stop);
    Result<void> unpacked;
    switch (*kind) {
        case RuntimeArchiveKind::tar_gz: unpacked = java_archive_detail::extract_tar_gz(archive, tree, stop); break;
        case RuntimeArchiveKind::zip: unpacked = java_archive_detail::extract_zip(archive, tree, stop); break;
        case RuntimeArchiveKind::unknown: return fail("The Java archive is neither a tar.gz nor a zip file.");
    }
    if (!unpacked) return unpacked;
    return tree.finish();
}

}  // namespace ruvo::versions
