/*
 * Gives code that edits options.txt its path, its lock and its current text. A writer takes the
 * lock first and holds it until its new text is in place.
 */
#include "settings/options_file.hpp"

#include <cerrno>

#include <fmt/format.h>

#include "core/path_locks.hpp"
#include "core/read_file.hpp"
#include "core/text/utf8.hpp"

namespace ruvo::settings {

namespace fs = std::filesystem;

fs::path options_file_path(const fs::path& game_dir) { return game_dir / "options.txt"; }

std::unique_lock<std::mutex> lock_options_file(const fs::path& game_dir) {
    // One static table shared by all callers, so two edits of the same directory's file meet at
    // the same mutex.
    static core::PathLocks locks;
    return locks.lock(options_file_path(game_dir));
}

Result<std::string> read_options_text_for_edit(const fs::path& game_dir) {
    const fs::path file = options_file_path(game_dir);
    auto bytes = core::read_file_bytes(file);
    // Only a missing file counts as empty text; other failures must not, or the edit would replace
    // options it never saw.
    if (!bytes && bytes.error() == ENOENT) return std::string();
    if (!bytes) {
        return fail(fmt::format("{} could not be read ({}); it was left unchanged.", file.string(),
                                os_error_text(bytes.error())));
    }
    if (!core::is_valid_utf8(*bytes)) {
        return fail(fmt::format("{} is not UTF-8 text; it was left unchanged.", file.string()));
    }
    return std::move(*bytes);
}

}  // namespace ruvo::settings
