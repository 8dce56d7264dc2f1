/*
 * Judges, finds, places and clears jars for the mods folder and the cache. Restoring searches the
 * cache entry for a jar of the right size and digest and links it to the target; updating goes the
 * other way, from the installed jar to the cache, and then drops the entry's other jars. Because
 * both places may share one file through hard links, an existing target is removed rather than
 * written over. Nothing here takes a lock.
 */
#include "mods/ruvoui_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "core/digest.hpp"
#include "mods/ruvoui_sources.hpp"

namespace ruvo::mods {

namespace fs = std::filesystem;

namespace ruvoui_files_detail {

std::optional<std::uint64_t> file_size_of(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    return size;
}

// The requested name first, then the listing's interface-mod jars, each as `accept` judges it.
template <class Accept>
std::optional<fs::path> first_ruvoui_jar(const fs::path& folder, const RuvoUiExternalSpec& request, Accept accept) {
    // The requested name is tried without the name test. The listing has no set order, so among
    // several other acceptable jars any one may be returned.
    const fs::path requested = folder / request.filename;
    if (accept(requested)) return requested;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return std::nullopt;
        const fs::path& entry = it->path();
        if (is_ruvoui_jar_file_name(entry.filename().string()) && accept(entry)) return entry;
    }
    return std::nullopt;
}

bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    // A missing file on either side gives false, which makes an absent cache entry count as
    // different.
    return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace ruvoui_files_detail

bool ruvoui_file_size_ok(const fs::path& path, const RuvoUiExternalSpec& request) {
    const auto size = ruvoui_files_detail::file_size_of(path);
    if (!size || *size == 0) return false;
    const auto wanted = request.known_size();
    return !wanted || *wanted == *size;
}

bool ruvoui_file_matches(const fs::path& path, const RuvoUiExternalSpec& request) {
    // The cheap size test comes first, so a file of the wrong length is never read through for its
    // digest.
    if (!ruvoui_file_size_ok(path, request)) return false;
    const auto expected = request.sha256 ? normalize_sha256(*request.sha256) : std::nullopt;
    if (!expected) return true;
    return file_sha256_matches(path, *expected);
}

bool file_sha256_matches(const fs::path& path, std::string_view expected) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    auto digest = core::Digest::create("sha256");
    if (!digest) {
        ::close(fd);
        return false;
    }
    std::array<char, 64 * 1024> block{};
    bool read_whole = true;
    while (true) {
        const ssize_t got = ::read(fd, block.data(), block.size());
        // A signal can interrupt the read before any byte arrives; that is no fault of the file,
        // so the read is repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) read_whole = false;
        if (got <= 0) break;
        digest->update(std::string_view(block.data(), static_cast<std::size_t>(got)));
    }
    ::close(fd);
    // After a read error the digest covers only part of the file and is not compared. The
    // comparison is exact, so `expected` must be spelled as finish_hex writes it.
    return read_whole && digest->finish_hex() == expected;
}

std::optional<fs::path> find_ruvoui_jar(const fs::path& folder, const RuvoUiExternalSpec& request) {
    return ruvoui_files_detail::first_ruvoui_jar(
        folder, request, [&request](const fs::path& path) { return ruvoui_file_size_ok(path, request); });
}

std::optional<fs::path> find_matching_ruvoui_jar(const fs::path& folder, const RuvoUiExternalSpec& request) {
    return ruvoui_files_detail::first_ruvoui_jar(
        folder, request, [&request](const fs::path& path) { return ruvoui_file_matches(path, request); });
}

Result<void> copy_ruvoui_into_place(const fs::path& source, const fs::path& target) {
    // Without this, the removal below would delete the source itself.
    if (source == target) return {};
    std::error_code ec;
    if (target.has_parent_path()) {
        fs::create_directories(target.parent_path(), ec);
        if (ec) return os_error(ec.value());
    }
    // A hard link cannot be made over an existing name, and copying over one would write into
    // bytes that another folder may share. symlink_status looks at the link itself, so a dangling
    // link is cleared as well.
    if (fs::symlink_status(target, ec).type() != fs::file_type::not_found && !ec) {
        fs::remove(target, ec);
        if (ec) return os_error(ec.value());
    }
    ec.clear();
    // Linking fails across file systems, among other cases; the copy below then takes over.
    fs::create_hard_link(source, target, ec);
    if (!ec) return {};
    ec.clear();
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    if (ec) return fail(fmt::format("Could not copy RuvoUI into place: {}", os_error_text(ec.value())));
    return {};
}

void move_ruvoui_into_place(const fs::path& source, const fs::path& target) {
    if (source == target) return;
    std::error_code ec;
    // Removing the old name first keeps the copy below from writing into a file that the cache may
    // share through a hard link.
    if (fs::exists(target, ec)) fs::remove(target, ec);
    ec.clear();
    fs::rename(source, target, ec);
    if (!ec) return;
    ec.clear();
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    // The source goes only after a complete copy. As no error is returned, a caller has to look at
    // `target` to learn the outcome.
    if (!ec) fs::remove(source, ec);
}

bool restore_ruvoui_from_cache(const fs::path& cache_entry, const RuvoUiExternalSpec& request, const fs::path& target) {
    // Only a cached jar of the request's digest comes back: a stale one under the new name
    // would otherwise be reported as current.
    const auto found = find_matching_ruvoui_jar(cache_entry, request);
    if (!found) return false;
    // A jar that cannot be placed counts like one that is not cached.
    if (!copy_ruvoui_into_place(*found, target)) return false;
    return ruvoui_file_size_ok(target, request);
}

Result<void> update_ruvoui_cache(const fs::path& cache_entry, const RuvoUiExternalSpec& request,
                                 const fs::path& installed) {
    // The installed jar is the one the caller has judged current; the cache takes that jar and
    // never another jar that happens to sit in the entry under another name.
    if (!ruvoui_file_size_ok(installed, request)) return {};
    std::error_code ec;
    fs::create_directories(cache_entry, ec);
    if (ec) return os_error(ec.value());
    const fs::path cached = cache_entry / request.filename;
    // An installed jar that is already a hard link of the cached one is recognised without
    // hashing; only separate files are compared by size and digest.
    const bool current = ruvoui_files_detail::same_file(cached, installed) || ruvoui_file_matches(cached, request);
    if (!current) {
        // A failed copy returns before the clearing below, so the entry's jars under other names
        // stay.
        if (auto copied = copy_ruvoui_into_place(installed, cached); !copied) return copied;
    }
    remove_old_ruvoui_jars(cache_entry, request.filename);
    return {};
}

std::vector<std::string> remove_old_ruvoui_jars(const fs::path& folder, const std::optional<std::string>& keep) {
    std::vector<std::string> removed;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return removed;
    // Names are collected before anything is deleted, because it is unspecified whether a running
    // listing notices removals. If the listing breaks off, the jars found so far are still
    // deleted.
    std::vector<fs::path> doomed;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (is_ruvoui_jar_file_name(name) && (!keep || name != *keep)) doomed.push_back(it->path());
    }
    for (const auto& path : doomed) {
        std::error_code removal;
        // A folder of such a name stays: only files go.
        if (fs::is_directory(fs::symlink_status(path, removal))) continue;
        // Only this name goes; a hard link elsewhere keeps the bytes. A jar that cannot be deleted
        // is missing from the returned names.
        if (::unlink(path.c_str()) == 0) removed.push_back(path.filename().string());
    }
    return removed;
}

void remove_file_quietly(const fs::path& path) { ::unlink(path.c_str()); }

}  // namespace ruvo::mods
