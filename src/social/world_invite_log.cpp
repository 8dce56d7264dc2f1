/*
 * Keeps a running log of world-invite events and a separate file with the latest failure. Each
 * public function that needs a path goes through world_invite_log_dir, which creates the folder on
 * the way. An entry then takes the lock, rotates the log if it is full, is formatted, printed and
 * appended. A failure is first written to its own file, replacing the one before, and then added
 * to the log as an ordinary entry.
 */
#include "social/world_invite_log.hpp"

#include <cerrno>
#include <chrono>
#include <fstream>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/text/utf8.hpp"
#include "core/unix_time.hpp"

namespace ruvo::social {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view log_name = "world-invite.log";
constexpr std::string_view older_log_name = "world-invite.log.1";
constexpr std::string_view last_error_name = "world-invite-last-error.txt";

// Rotation and write go together, so two writers never lose a generation between them.
std::mutex& world_invite_log_lock() {
    static std::mutex lock;
    return lock;
}

// For showing and returning only: bytes that are not valid UTF-8 are replaced, so such a text may
// no longer name the file. The code here opens files by the path itself.
std::string path_text(const fs::path& path) { return core::decode_utf8_lossy(path.string()); }

// Copies the text between matches and puts `to` in place of each: "a\nb" with "\n" and " | " gives
// "a", then " | ", then "b". `from` must not be empty, or the search would find it at the same
// spot forever.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    std::string out;
    for (std::size_t at = 0;;) {
        const auto found = text.find(from, at);
        out.append(text, at, found == std::string::npos ? std::string::npos : found - at);
        if (found == std::string::npos) break;
        out += to;
        at = found + from.size();
    }
    return out;
}

// The caller holds the log lock. The size is looked at before the new line is added, so the log
// may pass the limit by one entry and is moved aside at the next. A log that does not exist yet
// makes file_size fail, and there is nothing to rotate. A failed rename is ignored and the old log
// simply grows on.
void rotate_if_full(const fs::path& dir) {
    std::error_code ignored;
    const auto size = fs::file_size(dir / log_name, ignored);
    if (ignored || size < world_invite_log_rotation_bytes) return;
    fs::remove(dir / older_log_name, ignored);
    fs::rename(dir / log_name, dir / older_log_name, ignored);
}

// One write(2) per line, so lines of other writers never interleave within it.
Result<void> append_line(const fs::path& file, std::string_view line) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return fail("open world-invite.log: " + os_error_text(errno));
    std::size_t written = 0;
    Result<void> outcome;
    // A short write goes on where it stopped: if 100 of 120 bytes were taken, the next call offers
    // the last 20. An interrupted call is tried again with the same bytes.
    while (written < line.size()) {
        const auto n = ::write(fd, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // The text is made before close runs, since close may change errno.
            outcome = fail("write world-invite.log: " + os_error_text(errno));
            break;
        }
        // Without this case a write that takes nothing would keep the loop turning forever.
        if (n == 0) {
            outcome = fail("write world-invite.log: failed to write whole buffer");
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return outcome;
}

}  // namespace

// A folder that already exists is no error, so this can run before every use.
Result<fs::path> world_invite_log_dir(core::AppHandle& app) {
    const auto base = app.app_data_dir();
    if (!base) return fail("The application's data folder is unknown.");
    const auto dir = *base / "logs";
    std::error_code error;
    fs::create_directories(dir, error);
    if (error) return fail("create log dir: " + os_error_text(error.value()));
    return dir;
}

// At 5 ms, the level " warn ", message " hi " and detail "a\r\nb" give "[5] [WARN] hi | a | b" and
// a line feed. A blank level becomes INFO.
std::string world_invite_log_line(std::uint64_t at_ms, std::string_view level, std::string_view message,
                                  const std::optional<std::string>& detail) {
    std::string shown_level = core::to_upper_unicode(core::trim_white_space(level));
    if (shown_level.empty()) shown_level = "INFO";
    std::string line = fmt::format("[{}] [{}] {}", at_ms, shown_level, core::trim_white_space(message));
    // A blank detail adds no separator. Any other is added untrimmed, its line feeds turned into
    // separators so that it does not spread over several lines.
    if (detail && !core::trim_white_space(*detail).empty()) {
        line += " | ";
        line += replaced(replaced(*detail, "\r", ""), "\n", " | ");
    }
    line += '\n';
    return line;
}

Result<void> append_world_invite_log(core::AppHandle& app, std::string level, std::string message,
                                     std::optional<std::string> detail) {
    const auto dir = world_invite_log_dir(app);
    if (!dir) return fail(dir.error());
    std::lock_guard lock(world_invite_log_lock());
    rotate_if_full(*dir);
    // The time is read under the lock, so the stamps are taken in the order the lines are written.
    // The line is printed before the append, and so is still seen on standard output when the file
    // cannot be written.
    const auto line = world_invite_log_line(core::unix_time_ms(), level, message, detail);
    fmt::print("{}", line);
    std::fflush(stdout);
    return append_line(*dir / log_name, line);
}

// Creates the folder but not the log, so the path may name a file that does not exist yet.
Result<std::string> get_world_invite_log_path(core::AppHandle& app) {
    const auto dir = world_invite_log_dir(app);
    if (!dir) return fail(dir.error());
    return path_text(*dir / log_name);
}

Result<std::string> get_world_invite_last_error_path(core::AppHandle& app) {
    const auto dir = world_invite_log_dir(app);
    if (!dir) return fail(dir.error());
    return path_text(*dir / last_error_name);
}

// Success means the last-error file was written. The log entry that follows is extra, and its
// failure is ignored. In that entry the error and the state are joined by a line feed, which the
// log shows as " | ".
Result<std::string> write_world_invite_last_error(core::AppHandle& app, std::string stage, std::string error,
                                                  std::string state) {
    const auto dir = world_invite_log_dir(app);
    if (!dir) return fail(dir.error());
    const auto at = core::unix_time_ms();
    const std::string trimmed_stage(core::trim_white_space(stage));
    const std::string trimmed_error(core::trim_white_space(error));
    const std::string trimmed_state(core::trim_white_space(state));
    const auto file = *dir / last_error_name;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << "RUVO world-invite last error\nat_ms: " << at << "\nstage: " << trimmed_stage
            << "\nerror: " << trimmed_error << "\n-- state --\n" << trimmed_state << "\n";
        // Pushes the buffered text out now, so that a full disk shows in the stream's state before
        // it is tested.
        out.flush();
        // A stream can fail without setting errno; EIO then keeps the text from reporting success.
        if (!out) return fail("write last-error: " + os_error_text(errno ? errno : EIO));
    }
    (void)append_world_invite_log(app, "ERROR", "FAILURE @ " + trimmed_stage, trimmed_error + "\n" + trimmed_state);
    fmt::print("[World Invite Log] last-error written → {}\n", path_text(file));
    std::fflush(stdout);
    return path_text(file);
}

}  // namespace ruvo::social
