/*
 * Scans a folder once and unlinks temporaries whose writer is gone. Each name passes the prefix
 * test, then the caller's reader, which yields a process id if it can, and then writer_is_gone,
 * which probes that process and falls back on the file's age. The counted variant supplies a
 * reader built on parse_counted_tail. Lookups and removals go through the open folder descriptor,
 * so they stay in the folder that was listed.
 */
#include "core/dead_temporaries.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <ctime>

namespace ruvo::core {

namespace {

// EPERM: the process lives but belongs to another user.
bool process_lives(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

bool written_long_ago(const struct stat& info) {
    // A modification time in the future gives a negative age, which counts as recent.
    const auto age = std::chrono::seconds(std::time(nullptr) - info.st_mtim.tv_sec);
    return age >= abandoned_temporary_age;
}

bool writer_is_gone(int folder_fd, const char* name, const TemporaryName& temporary) {
    if (temporary.writer && !process_lives(*temporary.writer)) return true;
    struct stat info{};
    // A file that cannot be examined is kept, as nothing shows that it is old.
    if (::fstatat(folder_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return written_long_ago(info);
}

template <class Number>
std::optional<Number> whole_decimal(std::string_view text) {
    // from_chars alone would accept "-5" for a signed type and stop without an error at the "x" of
    // "12x". A number too large for the type passes here and is refused by the error check below.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    Number value{};
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    if (parsed.ec != std::errc{}) return std::nullopt;
    return value;
}

}  // namespace

std::optional<CountedTail> parse_counted_tail(std::string_view tail) {
    const auto dash = tail.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const auto pid = whole_decimal<pid_t>(tail.substr(0, dash));
    // The first dash splits, so "412-7" gives pid 412 and counter 7, while "412-7-1" leaves "7-1"
    // for the counter and is refused.
    const auto counter = whole_decimal<std::uint64_t>(tail.substr(dash + 1));
    if (!pid || *pid <= 0 || !counter) return std::nullopt;
    return CountedTail{.pid = *pid, .counter = *counter};
}

void remove_dead_temporaries(const std::filesystem::path& folder, std::string_view prefix,
                             const TemporaryNameReader& read_name) {
    const char* path = folder.empty() ? "." : folder.c_str();
    const int folder_fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0) return;
    DIR* stream = ::fdopendir(folder_fd);  // owns the descriptor from here on
    if (stream == nullptr) {
        ::close(folder_fd);
        return;
    }
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name(entry->d_name);
        // A file system may report DT_UNKNOWN for a folder; it can pass this test, but unlinkat
        // without AT_REMOVEDIR does not remove folders.
        if (!name.starts_with(prefix) || entry->d_type == DT_DIR) continue;
        const auto temporary = read_name(name);
        if (!temporary || !writer_is_gone(folder_fd, entry->d_name, *temporary)) continue;
        (void)::unlinkat(folder_fd, entry->d_name, 0);
    }
    ::closedir(stream);
}

void remove_dead_counted_temporaries(const std::filesystem::path& folder, std::string_view prefix) {
    remove_dead_temporaries(folder, prefix, [prefix](std::string_view name) -> std::optional<TemporaryName> {
        // The scan hands over only names that start with the prefix, so this substr cannot start
        // past the end.
        const auto tail = parse_counted_tail(name.substr(prefix.size()));
        if (!tail) return std::nullopt;
        return TemporaryName{.writer = tail->pid};
    });
}

}  // namespace ruvo::core
