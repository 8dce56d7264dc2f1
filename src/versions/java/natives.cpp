/*
 * Unpacks native libraries from jars into the folders a launch expects, sorts loose ones into
 * place, and tells whether the LWJGL ones are there. A layout is either flat, with the files
 * directly in the natives folder, or split into an LWJGL folder, a netty folder and the layout's
 * library folder. extract_natives chooses the folder from the library's name, while
 * arrange_natives_layout, working on files already on disk, chooses it from the file's name.
 * natives_complete looks in the places these two fill.
 */
#include "versions/java/natives.hpp"

#include <array>
#include <cerrno>
#include <optional>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "core/digest.hpp"
#include "core/temp_path_guard.hpp"
#include "core/zip/archive.hpp"
#include "versions/files/download_temp_name.hpp"
#include "versions/java/stream_copy.hpp"

namespace fs = std::filesystem;

namespace ruvo::versions {

namespace natives_detail {

constexpr std::string_view lwjgl_folder = "lwjgl";
constexpr std::string_view netty_folder = "netty";

bool uses_flat_layout(const launch::NativesLayout& layout) { return layout.library_subdir == "."; }

// The flat layout overrides the library's name. Otherwise "org.lwjgl:lwjgl:3.3.1:natives-linux"
// goes to the lwjgl folder, an io.netty library with "native" in its name goes to the netty
// folder, and the rest go to the library folder.
fs::path jar_target_dir(const fs::path& natives_dir, const launch::NativesLayout& layout,
                        std::string_view library_name) {
    if (uses_flat_layout(layout)) return natives_dir;
    if (is_lwjgl_natives_library(library_name)) return natives_dir / lwjgl_folder;
    if (library_name.starts_with("io.netty:") && library_name.find("native") != std::string_view::npos) {
        return natives_dir / netty_folder;
    }
    return natives_library_dir(natives_dir, layout);
}

// "linux/x64/liblwjgl.so" gives "liblwjgl.so"; a name without a slash comes back whole, and one
// ending in a slash gives an empty view. The view points into `name`, which must outlive it.
std::string_view last_component(std::string_view name) {
    const auto slash = name.find_last_of('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

std::string error_text(const std::error_code& error) { return os_error_text(error.value()); }

// Sole owner of a descriptor, hence not copyable. The destructor closes silently on early returns;
// close() is for the path where a failed close must be reported.
class OwnedFd {
public:
    explicit OwnedFd(int fd) : fd_(fd) {}
    ~OwnedFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    int get() const { return fd_; }
    Result<void> close() {
        const int fd = fd_;
        // Cleared before closing so that the destructor cannot close the number again, when it
        // might already belong to another file.
        fd_ = -1;
        // On Linux the descriptor is released even when close reports EINTR, so that is neither
        // retried nor counted as a failure.
        if (::close(fd) != 0 && errno != EINTR) return os_error();
        return {};
    }

private:
    int fd_;
};

// Writes one entry to `target` through a temporary file that the guard removes whatever happens;
// gives the SHA-1 of what it wrote.
Result<std::string> write_native_file(const core::zip::Archive& archive, const core::zip::Entry& entry,
                                      const fs::path& target, const launch::LaunchStop& stop) {
    auto reader = archive.open_entry(entry);
    if (!reader) return fail(reader.error());
    auto digest = core::Digest::create("sha1");
    if (!digest) return fail(digest.error());
    remove_dead_counted_temporaries(target, "extract");
    const fs::path temporary = counted_temp_path(target, "extract");
    core::TempPathGuard guard(temporary);
    // O_NOFOLLOW makes the open fail if the temporary name is a symbolic link, so nothing is
    // written through one.
    OwnedFd out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (out.get() < 0) return os_error();
    // Hashes each piece as it is read, and only the bytes actually got, so the file need not be
    // read again for its SHA-1.
    const StreamRead read = [&](std::span<char> buffer) -> Result<std::size_t> {
        auto got = reader->read(buffer);
        if (got) digest->update(std::string_view(buffer.data(), *got));
        return got;
    };
    if (auto copied = copy_stream_cancellable(read, out.get(), stop); !copied) return fail(std::move(copied.error()));
    // Closed by hand because a write error may surface only here; it must stop the work before the
    // old target is removed.
    if (auto closed = out.close(); !closed) return fail(std::move(closed.error()));
    // Last point at which a stop leaves an existing target untouched.
    if (auto live = launch::check_launch_cancelled(stop); !live) return fail(std::move(live.error()));
    std::error_code error;
    // symlink_status looks at the link itself, so a dangling link is also found, and remove takes
    // away the link and not what it points to. A folder that is not empty makes the remove fail,
    // which ends the extraction.
    if (fs::exists(fs::symlink_status(target, error))) {
        if (!fs::remove(target, error) && error) return fail(error_text(error));
    }
    fs::rename(temporary, target, error);
    if (error) return fail(error_text(error));
    return digest->finish_hex();
}

// Returns a finished list rather than visiting files in place, because the caller moves files out
// of the same folder afterwards. An unreadable folder gives an empty list.
std::vector<fs::path> plain_files_in(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return files;
    for (const auto& entry : it) {
        std::error_code kind_error;
        if (entry.is_regular_file(kind_error)) files.push_back(entry.path());
    }
    return files;
}

// Renames `file` to `target`, or copies it there when the rename fails (another file system).
Result<void> move_native_file(const fs::path& file, const fs::path& target) {
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (error) return fail(error_text(error));
    fs::rename(file, target, error);
    if (!error) return {};
    error.clear();
    // Without options copy_file refuses an existing target, so this fallback does not overwrite.
    fs::copy_file(file, target, error);
    if (error) return fail(error_text(error));
    fs::remove(file, error);  // the copy is in place; a leftover source does no harm
    return {};
}

}  // namespace natives_detail

// Accepts the suffixes of all platforms whatever the current one is. The match is case-sensitive
// and at the very end, so "libfoo.so.1" does not count.
bool is_native_library_file_name(std::string_view name) {
    constexpr std::array<std::string_view, 4> suffixes{".dll", ".so", ".dylib", ".jnilib"};
    for (std::string_view suffix : suffixes) {
        if (name.ends_with(suffix)) return true;
    }
    return false;
}

bool is_lwjgl_native_file_name(std::string_view name) {
    return is_native_library_file_name(name) && (name.starts_with("lwjgl") || name.starts_with("liblwjgl"));
}

fs::path natives_library_dir(const fs::path& natives_dir, const launch::NativesLayout& layout) {
    if (natives_detail::uses_flat_layout(layout)) return natives_dir;
    return natives_dir / layout.library_subdir;
}

// The colon in the prefix matters: a library of the group "org.lwjgl.lwjgl" does not match, nor
// does an "org.lwjgl" one without a natives classifier.
bool is_lwjgl_natives_library(std::string_view library_name) {
    return library_name.starts_with("org.lwjgl:") && library_name.find(":natives-") != std::string_view::npos;
}

// Folders inside the jar are dropped and files land side by side, so of two entries with the same
// last component the later replaces the earlier on disk. A failure or stop midway returns the
// error and leaves the files already extracted in place.
Result<std::vector<ExtractedNative>> extract_natives(const fs::path& jar, const fs::path& natives_dir,
                                                     const launch::NativesLayout& layout, std::string_view library_name,
                                                     const launch::LaunchStop& stop) {
    const fs::path target_dir = natives_detail::jar_target_dir(natives_dir, layout, library_name);
    std::error_code error;
    fs::create_directories(target_dir, error);
    if (error) return fail(natives_detail::error_text(error));
    auto archive = core::zip::Archive::open(jar);
    if (!archive) return fail(archive.error());
    std::vector<ExtractedNative> written;
    for (const core::zip::Entry& entry : archive->entries()) {
        if (auto live = launch::check_launch_cancelled(stop); !live) return fail(std::move(live.error()));
        if (entry.name.ends_with('/') || entry.name.starts_with("META-INF/")) continue;
        const std::string_view file_name = natives_detail::last_component(entry.name);
        // The bare last component can never lead outside the target folder.
        if (file_name.empty() || file_name == "." || file_name == ".." || !is_native_library_file_name(file_name)) {
            continue;
        }
        const fs::path target = target_dir / file_name;
        auto sha1 = natives_detail::write_native_file(*archive, entry, target, stop);
        if (!sha1) return fail(std::move(sha1.error()));
        written.push_back({target, std::move(*sha1)});
    }
    return written;
}

// With a split layout, "liblwjgl.so" in the natives folder moves to the lwjgl folder and
// "libopenal.so" moves to the library folder. Running it again changes nothing that is already in
// place.
Result<void> arrange_natives_layout(const fs::path& natives_dir, const launch::NativesLayout& layout) {
    if (natives_detail::uses_flat_layout(layout)) return {};
    const fs::path library_dir = natives_library_dir(natives_dir, layout);
    const fs::path lwjgl_dir = natives_dir / natives_detail::lwjgl_folder;
    std::error_code error;
    for (const fs::path& folder : {library_dir, lwjgl_dir}) {
        fs::create_directories(folder, error);
        if (error) return fail(natives_detail::error_text(error));
    }
    // Both lists are taken before anything moves, so a file moved from the natives folder into the
    // library folder is not visited twice.
    std::vector<fs::path> files = natives_detail::plain_files_in(natives_dir);
    if (library_dir != natives_dir) {
        auto more = natives_detail::plain_files_in(library_dir);
        files.insert(files.end(), more.begin(), more.end());
    }
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        if (!is_native_library_file_name(name)) continue;
        const fs::path target = (is_lwjgl_native_file_name(name) ? lwjgl_dir : library_dir) / name;
        // A file already at the target wins and the loose one stays where it is. This also covers
        // files that are in the right folder already, whose target is their own path.
        if (fs::exists(fs::symlink_status(target, error))) continue;
        if (auto moved = natives_detail::move_native_file(file, target); !moved) return moved;
    }
    return {};
}

// Goes by names alone, and one match is enough; a folder that cannot be opened counts as having
// none.
bool has_lwjgl_natives(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return false;
    for (const auto& entry : it) {
        if (is_lwjgl_native_file_name(entry.path().filename().string())) return true;
    }
    return false;
}

// When the LWJGL natives are on the classpath the disk is not looked at. In a split layout files
// lying directly in the natives folder do not count, so arrange_natives_layout has to move them
// first.
bool natives_complete(const fs::path& natives_dir, const launch::NativesLayout& layout,
                      bool lwjgl_natives_on_classpath) {
    if (lwjgl_natives_on_classpath) return true;
    if (natives_detail::uses_flat_layout(layout)) return has_lwjgl_natives(natives_dir);
    return has_lwjgl_natives(natives_dir / natives_detail::lwjgl_folder) ||
           has_lwjgl_natives(natives_library_dir(natives_dir, layout));
}

}  // namespace ruvo::versions
