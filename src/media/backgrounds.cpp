/*
 * Places imported background files under unique names and reads the backgrounds folder back as a
 * sorted list. An import takes a path from import_temporary_path, writes the whole file there,
 * then hands it to place_background_file, which links it under a timestamped name made from the
 * requested one. Listing prepares the folder first and passes each entry through
 * describe_background_file, so the checks for links and extensions sit in one place. The state
 * shared between calls is one atomic counter for temporary names.
 */
#include "media/backgrounds.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>

#include "core/atomic_file.hpp"
#include "core/dead_temporaries.hpp"
#include "core/names.hpp"
#include "core/text/utf8.hpp"
#include "core/unix_time.hpp"

namespace ruvo::media {

namespace fs = std::filesystem;

namespace {

// Carries the modification time beside the file, since BackgroundFile has no field for it; the
// time is dropped once the list is sorted.
struct Listed {
    BackgroundFile file;
    fs::file_time_type written;
};

bool is_safe_name_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

// A long name shortened before its extension, so that the stored name stays within what the
// file system takes and keeps its type.
std::string fitted_name(const std::string& safe, std::size_t max_bytes) {
    if (safe.size() <= max_bytes) return safe;
    const auto dot = safe.rfind('.');
    // An extension longer than half the limit is cut like the rest of the name, so the subtraction
    // below cannot wrap. With max_bytes 20, "a-very-long-background.mp4" keeps 16 bytes and its
    // ending: "a-very-long-back.mp4".
    const std::string extension = dot == std::string::npos || safe.size() - dot > max_bytes / 2 ? "" : safe.substr(dot);
    return safe.substr(0, max_bytes - extension.size()) + extension;
}

}  // namespace

std::optional<BackgroundFile> describe_background_file(const fs::path& path) {
    std::error_code ec;
    // symlink_status looks at the entry itself; status would follow a link and let its target pass
    // as a regular file.
    const auto status = fs::symlink_status(path, ec);
    if (ec || !fs::is_regular_file(status)) return std::nullopt;
    const std::string extension = path.extension().native();
    // The extension includes its dot, so a size below 2 means none or a lone dot. A file named
    // just ".png" has no extension by the rules of std::filesystem and is passed over too.
    if (extension.size() < 2 || !core::is_valid_utf8(extension)) return std::nullopt;
    auto kind = background_file_kind(std::string_view(extension).substr(1));
    if (!kind) return std::nullopt;
    const std::string name = path.filename().native();
    return BackgroundFile{core::decode_utf8_lossy(path.native()), std::move(*kind),
                          name.empty() ? "background" : core::decode_utf8_lossy(name)};
}

std::string safe_background_name(std::string_view requested) {
    std::string safe;
    for (std::string_view rest = requested; !rest.empty();) {
        const auto step = core::decode_utf8_step(rest);
        // A step of length zero counts as one byte, so the loop moves forward on whatever input it
        // gets.
        const std::size_t length = step.length == 0 ? 1 : step.length;
        safe.push_back(length == 1 && is_safe_name_byte(rest.front()) ? rest.front() : '_');
        rest.remove_prefix(length);
    }
    // For a name of dots alone the search gives npos, and erase then clears the whole string:
    // "..." ends as "background".
    safe.erase(0, safe.find_first_not_of('.'));
    return safe.empty() ? "background" : safe;
}

namespace {

constexpr std::string_view import_temporary_base = "import";
// Keeps the temporary names of one process apart; the pid in the name keeps processes apart.
std::atomic<std::uint64_t> import_temporaries{0};

}  // namespace

fs::path import_temporary_path(const fs::path& folder) {
    // ".import.tmp-" and the writer's pid and counter, as the atomic writes name theirs.
    core::remove_dead_counted_temporaries(folder, "." + std::string(import_temporary_base) + ".tmp-");
    return folder / core::atomic_temp_name(import_temporary_base, static_cast<std::uint64_t>(::getpid()),
                                           import_temporaries.fetch_add(1));
}

Result<fs::path> place_background_file(const fs::path& folder, std::string_view requested, const fs::path& written) {
    const std::string safe = safe_background_name(requested);
    const std::string ms = std::to_string(core::unix_time_ms());
    for (std::uint64_t n = 0;; ++n) {
        // One timestamp serves all attempts, so n alone tells them apart: for "a.png" at
        // 1700000000000 the names tried are "1700000000000-a.png", then "1700000000000-1-a.png".
        // The prefix length is taken off the limit, so the name as a whole fits.
        const std::string prefix = n == 0 ? ms + "-" : ms + "-" + std::to_string(n) + "-";
        const fs::path candidate = folder / (prefix + fitted_name(safe, core::max_file_name_bytes - prefix.size()));
        // A link, unlike a rename, never replaces a file that holds the name already.
        if (::link(written.c_str(), candidate.c_str()) == 0) {
            ::unlink(written.c_str());
            return candidate;
        }
        // A taken name is the one error worth another try. With other errors the temporary file
        // stays where it is.
        if (errno != EEXIST) return os_error(errno);
    }
}

fs::path backgrounds_dir(const fs::path& launcher_data_dir) { return launcher_data_dir / "backgrounds"; }

std::optional<std::string> background_file_kind(std::string_view extension) {
    // The comparison is exact after lower-casing, so "PNG" matches while ".png" with its dot does
    // not.
    const std::string lower = core::to_lower_unicode(extension);
    for (const char* image : {"png", "jpg", "gif", "bmp", "jpeg", "webp"}) {
        if (lower == image) return "image";
    }
    for (const char* video : {"mp4", "mov", "mkv", "webm"}) {
        if (lower == video) return "video";
    }
    return std::nullopt;
}

Result<void> prepare_backgrounds_dir(core::AppHandle& app, const fs::path& launcher_data_dir) {
    const fs::path folder = backgrounds_dir(launcher_data_dir);
    std::error_code ec;
    // A folder that already exists is no error here, so each listing can call this again.
    fs::create_directories(folder, ec);
    if (ec) return os_error(ec.value());
    return app.allow_asset_path(folder, true);
}

Result<std::vector<BackgroundFile>> list_background_files(core::AppHandle& app, const fs::path& launcher_data_dir) {
    if (auto prepared = prepare_backgrounds_dir(app, launcher_data_dir); !prepared) return fail(prepared.error());
    const fs::path folder = backgrounds_dir(launcher_data_dir);
    std::error_code ec;

    std::vector<Listed> listed;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        auto file = describe_background_file(it->path());
        if (!file) continue;
        // A refusal for a single file is ignored: the folder and everything below it were allowed
        // just before.
        static_cast<void>(app.allow_asset_path(it->path(), false));
        listed.push_back({std::move(*file), it->last_write_time(ec)});
        // Leave before increment(ec) runs, which would overwrite this error. One unreadable time
        // therefore fails the whole listing.
        if (ec) break;
    }
    if (ec) return os_error(ec.value());

    // Files with equal times keep the order in which the directory gave them.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const Listed& a, const Listed& b) { return a.written > b.written; });
    std::vector<BackgroundFile> files;
    for (auto& entry : listed) files.push_back(std::move(entry.file));
    return files;
}

}  // namespace ruvo::media
