/*
 * Extracts a single world from a ZIP into a destination folder. It first bounds the archive's size
 * and entry count, then finds the one level.dat, whose folder becomes the prefix that is stripped
 * from entry names. One pass then checks and writes each entry in turn, so a failure late in the
 * archive leaves earlier files behind. Declared sizes are added up before writing, and
 * write_world_entry holds each file to its declared size, which together bound the bytes written.
 */
#include "server/worlds/world_zip_import.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <string>
#include <system_error>
#include <vector>

#include "core/names.hpp"
#include "core/text/split.hpp"
#include "core/zip/archive.hpp"
#include "platform/unique_fd.hpp"
#include "server/worlds/world_copy.hpp"

namespace ruvo::server {

namespace {

constexpr std::string_view unsafe_entry_text = "World archive contains an unsafe path or symbolic link.";

bool is_world_root_entry(std::string_view name) { return name == "level.dat" || name.ends_with("/level.dat"); }

// A NUL, a root or drive start, or a ".." that climbs above the archive's top.
bool is_unsafe_world_entry_name(std::string_view name) {
    // A backslash is an ordinary character in Linux file names but a separator on Windows, so such
    // a name would mean different paths on each.
    if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) return true;
    if (name.starts_with('/')) return true;
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) return true;
    // Tracks how many folders below the top the path stands. "a/../b" goes 1, 0, 1 and passes;
    // "a/../../b" reaches -1 and is refused, even though it ends in a plain name.
    long depth = 0;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t slash = std::min(name.find('/', start), name.size());
        const std::string_view step = name.substr(start, slash - start);
        if (step == "..") {
            if (--depth < 0) return true;
        } else if (!step.empty() && step != ".") {
            ++depth;
        }
        start = slash + 1;
    }
    return false;
}

Result<void> write_world_entry(core::zip::EntryReader& reader, const std::filesystem::path& target, std::uint64_t size) {
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) return os_error(error.value());
    // O_EXCL refuses a path that already exists, so a second entry with the same name cannot
    // overwrite the first.
    platform::UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!out) return fail("World archive contains duplicate file paths.");
    std::array<char, 65536> buffer{};
    std::uint64_t copied = 0;
    while (copied <= size) {
        // Asks for up to one byte more than declared, so an oversized entry is noticed without
        // reading all of it. For size 10 the first request is 11 bytes: if 11 arrive, the loop
        // ends and the size test fails; if 10 arrive, a last request for 1 byte confirms the end.
        const std::size_t want = std::size_t(std::min<std::uint64_t>(buffer.size(), size + 1 - copied));
        auto got = reader.read(std::span<char>(buffer.data(), want));
        if (!got) return fail(std::move(got.error()));
        if (*got == 0) break;
        // write may take only part of the buffer or be interrupted by a signal, so it repeats
        // until the whole chunk is out.
        for (std::size_t written = 0; written < *got;) {
            const ssize_t step = ::write(out.get(), buffer.data() + written, *got - written);
            if (step < 0 && errno == EINTR) continue;
            if (step < 0) return os_error();
            written += std::size_t(step);
        }
        copied += *got;
    }
    if (copied != size) return fail("World archive entry size changed.");
    // Closed explicitly because some file systems report a failed write only at close, which a
    // destructor could not return.
    if (out.close() != 0) return os_error();
    return {};
}

// "saves/Home/level.dat" yields "saves/Home/", and a level.dat at the top yields an empty prefix
// that matches every entry. Two or more matches are refused, since choosing between worlds would
// be a guess.
Result<std::string> world_root_prefix(const core::zip::Archive& archive) {
    const core::zip::Entry* root = nullptr;
    std::size_t found = 0;
    for (const auto& entry : archive.entries()) {
        if (!is_world_root_entry(entry.name)) continue;
        ++found;
        root = &entry;
    }
    if (found != 1) return fail("Archive must contain exactly one world with level.dat.");
    return root->name.substr(0, root->name.size() - std::string_view("level.dat").size());
}

}  // namespace

Result<void> import_world_zip(const std::filesystem::path& archive_path, const std::filesystem::path& destination) {
    std::error_code error;
    const auto archive_size = std::filesystem::file_size(archive_path, error);
    if (error) return os_error(error.value());
    if (archive_size > world_zip_size_limit) return fail("World ZIP exceeds the 2 GB archive limit.");
    // Opening the file once here lets a permission or similar problem return the system's own
    // error, before the archive reader's failure is reported as a wrong kind of file.
    if (platform::UniqueFd probe(::open(archive_path.c_str(), O_RDONLY | O_CLOEXEC)); !probe) return os_error();
    auto archive = core::zip::Archive::open(archive_path);
    if (!archive) return fail("Choose a Java world folder or ZIP archive.");
    if (archive->entries().size() > world_copy_entry_limit) return fail("World archive contains too many entries.");
    auto prefix = world_root_prefix(*archive);
    if (!prefix) return fail(std::move(prefix.error()));

    std::uint64_t total = 0;
    for (const auto& entry : archive->entries()) {
        auto reader = archive->open_entry(entry);
        if (!reader) return fail(std::move(reader.error()));
        // Tested before the prefix, so an unsafe entry outside the world folder also fails the
        // import.
        if (is_unsafe_world_entry_name(entry.name) || entry.is_symlink()) return fail(std::string(unsafe_entry_text));
        if (!entry.name.starts_with(*prefix)) continue;
        std::string_view remainder = std::string_view(entry.name).substr(prefix->size());
        while (remainder.ends_with('/')) remainder.remove_suffix(1);
        // This is the world folder's own entry; there is nothing to write for it.
        if (remainder.empty()) continue;
        const auto components = core::split_text(remainder, '/');
        if (components.size() > world_max_depth) return fail("World archive paths are too deep.");
        if (auto valid = core::validate_server_path_names(remainder); !valid) return valid;
        // Only the first name below the world folder decides whether an entry is kept. Skipped
        // entries do not count towards the total.
        if (!is_world_entry_name(components.front())) continue;
        // Unsigned addition wraps on overflow, so a sum smaller than the old total reveals it
        // before the limit is compared.
        if (total + entry.size < total) return fail("World size overflow.");
        total += entry.size;
        if (total > world_copy_byte_limit) return fail("World archive exceeds its extraction limit.");

        const auto target = destination / std::string(remainder);
        // Folder entries are created in their own right, so that empty folders survive the import.
        if (entry.name.ends_with('/')) {
            std::filesystem::create_directories(target, error);
            if (error) return os_error(error.value());
            continue;
        }
        if (auto written = write_world_entry(*reader, target, entry.size); !written) return written;
    }
    return {};
}

}  // namespace ruvo::server
