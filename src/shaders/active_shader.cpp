/*
 * Keeps the chosen shader pack in the launcher's own record and in the option files of the shader
 * loaders. Writing goes to the record first and then to the loader files, all under one mutex;
 * reading prefers the record and falls back to those files. In a loader file only the shader pack
 * line changes, and the new text replaces the old by a rename. A separate check resolves a pack
 * name to a real entry directly inside the shaderpacks folder.
 */
#include "shaders/active_shader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "core/folders.hpp"
#include "core/read_file.hpp"
#include "core/text/utf8.hpp"
#include "platform/unique_fd.hpp"
#include "resource_packs/pack_paths.hpp"
#include "shaders/shader_pack_list.hpp"

namespace ruvo::shaders {

namespace fs = std::filesystem;

namespace choice_detail {

// Matched exactly, including case: "shaderPack =x" is not taken as the setting.
constexpr std::string_view setting_prefix = "shaderPack=";
constexpr std::string_view outside_folder_text = "Refusing to touch a shader outside the shaderpacks folder.";
constexpr std::string_view linked_pack_text = "Symlinked shader packs are skipped.";

// Held across the record and both loader files, so that two choices made at once cannot mix. It is
// not recursive: what runs under it, such as set_loader_files, must not lock it again.
std::mutex& choice_write_mutex() {
    static std::mutex mutex;
    return mutex;
}

fs::path options_file(const fs::path& game_dir) { return game_dir / "optionsshaders.txt"; }
fs::path iris_file(const fs::path& game_dir) { return game_dir / "config" / "iris.properties"; }

// Bytes, so that a line that is no UTF-8 is never touched.
std::string_view drop_leading_white_space(std::string_view line) {
    while (!line.empty()) {
        const auto step = core::decode_utf8_step(line);
        // Stops at the first byte that does not decode, leaving the rest of the line as it is.
        if (!step.valid || !core::is_unicode_white_space(step.value)) break;
        line.remove_prefix(step.length);
    }
    return line;
}

// Keeps each line's own ending; a last line without a break gets "".
std::string_view line_end_of(std::string_view piece) {
    if (piece.ends_with("\r\n")) return "\r\n";
    if (piece.ends_with('\n')) return "\n";
    return "";
}

// Replaces every matching line and copies the others byte for byte. With the value "New",
// "a=1\nshaderPack=Old\r\nb=2" becomes "a=1\nshaderPack=New\r\nb=2". If no line matches, the
// setting is added at the end.
std::string with_setting(std::string_view text, std::string_view value) {
    const auto line = fmt::format("{}{}", setting_prefix, value);
    if (text.empty()) return line + "\n";
    std::string out;
    out.reserve(text.size() + line.size() + 2);
    bool replaced = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        // The piece includes its line break, so the pieces joined give back the whole text. The
        // npos case is split off because npos + 1 would wrap to 0.
        const auto piece = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
        text.remove_prefix(piece.size());
        if (drop_leading_white_space(piece).starts_with(setting_prefix)) {
            out += line;
            out += line_end_of(piece);
            replaced = true;
        } else {
            out += piece;
        }
    }
    if (!replaced) {
        // Without this break the setting would be glued to an unfinished last line: "a=1" must
        // become "a=1\nshaderPack=New\n".
        if (!out.ends_with('\n')) out += '\n';
        out += line + "\n";
    }
    return out;
}

Result<void> write_whole(const fs::path& file, std::string_view bytes) {
    platform::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd) return os_error();
    while (!bytes.empty()) {
        // One call may write only part of the bytes, so the loop drops what was taken and goes on;
        // a call interrupted by a signal is repeated.
        const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return os_error();
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    // The bytes must reach the disk before set_shader_pack_line renames the file, or a crash could
    // leave an incomplete file under the final name.
    if (::fsync(fd.get()) != 0) return os_error();
    return {};
}

// A missing file, or one that cannot be examined, answers false instead of throwing.
bool is_plain_file(const fs::path& file) {
    std::error_code error;
    return fs::is_regular_file(file, error);
}

Result<void> create_folder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return os_error(error.value());
    return {};
}

// The options file comes first, and its failure leaves the iris file untouched.
Result<void> set_loader_files(const fs::path& game_dir, std::string_view value) {
    if (auto options = set_shader_pack_line(options_file(game_dir), value); !options) return options;
    // The game creates this file when the loader is installed; the launcher never does.
    if (is_plain_file(iris_file(game_dir))) return set_shader_pack_line(iris_file(game_dir), value);
    return {};
}

}  // namespace choice_detail

fs::path active_shader_record_path(const fs::path& game_dir) {
    return core::launcher_hidden_dir(game_dir) / "active-shader.txt";
}

// Blank text counts as off, and case is ignored, so " OFF " does too.
bool is_shader_off_value(std::string_view text) {
    const auto value = core::to_lower_ascii(core::trim_white_space(text));
    return value.empty() || value == "off" || value == "(off)" || value == "(internal)";
}

// The first line with a valid pack name wins; a setting line with an invalid one is passed over
// and the search goes on. A file that is not valid UTF-8 as a whole gives nothing.
std::optional<std::string> read_shader_pack_setting(const fs::path& file) {
    const auto bytes = core::read_file_bytes(file);
    if (!bytes || !core::is_valid_utf8(*bytes)) return std::nullopt;
    std::string_view text = *bytes;
    while (!text.empty()) {
        const auto end = text.find('\n');
        auto line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = core::trim_white_space(line);
        if (!line.starts_with(choice_detail::setting_prefix)) continue;
        const auto value = core::trim_white_space(line.substr(choice_detail::setting_prefix.size()));
        if (resource_packs::is_valid_pack_name(value)) return std::string(value);
    }
    return std::nullopt;
}

Result<void> set_shader_pack_line(const fs::path& file, std::string_view value) {
    if (auto folder = choice_detail::create_folder(file.parent_path()); !folder) return folder;
    auto bytes = core::read_file_bytes(file);
    // Only a missing file may start from empty text. After any other read error, going on would
    // replace the user's options with a single line.
    if (!bytes && bytes.error() != ENOENT) return os_error(bytes.error());
    const auto content = choice_detail::with_setting(bytes ? *bytes : std::string(), value);
    auto temporary = file;
    // "iris.properties" gives "iris.tmp-cloud" in the same folder, so the rename stays within one
    // file system. The name is fixed; the mutex keeps the two functions that store a choice from
    // writing to it at once.
    temporary.replace_extension("tmp-cloud");
    if (auto written = choice_detail::write_whole(temporary, content); !written) return written;
    std::error_code error;
    fs::rename(temporary, file, error);
    if (error) return os_error(error.value());
    return {};
}

// An off value in the record does not end the search, but one in the options file does: the iris
// file is asked only when the options file gives no value at all.
std::optional<std::string> read_active_shader(const fs::path& game_dir) {
    if (const auto record = core::read_file_bytes(active_shader_record_path(game_dir));
        record && core::is_valid_utf8(*record)) {
        const auto name = core::trim_white_space(*record);
        if (resource_packs::is_valid_pack_name(name) && !is_shader_off_value(name)) return std::string(name);
    }
    auto value = read_shader_pack_setting(choice_detail::options_file(game_dir));
    if (!value) value = read_shader_pack_setting(choice_detail::iris_file(game_dir));
    if (!value || is_shader_off_value(*value)) return std::nullopt;
    return value;
}

Result<void> write_active_shader(const fs::path& game_dir, std::string_view name) {
    // Checked before the lock and before any write, so a refused name changes nothing.
    if (!resource_packs::is_valid_pack_name(name)) return fail(std::string(invalid_shader_name_text));
    const std::lock_guard lock(choice_detail::choice_write_mutex());
    const auto record = active_shader_record_path(game_dir);
    if (auto folder = choice_detail::create_folder(record.parent_path()); !folder) return folder;
    // Each failing step answers its error and skips the rest; what was written before it stays.
    if (auto written = choice_detail::write_whole(record, name); !written) return written;
    return choice_detail::set_loader_files(game_dir, name);
}

Result<void> clear_active_shader_files(const fs::path& game_dir) {
    const std::lock_guard lock(choice_detail::choice_write_mutex());
    const auto record = active_shader_record_path(game_dir);
    if (auto folder = choice_detail::create_folder(record.parent_path()); !folder) return folder;
    std::error_code ignored;
    // Once the record is gone, read_active_shader goes by the loader files, which get the off
    // value next.
    fs::remove(record, ignored);
    return choice_detail::set_loader_files(game_dir, shader_off_value);
}

Result<fs::path> resolve_shader_pack(const fs::path& folder, std::string_view name) {
    if (!resource_packs::is_valid_pack_name(name)) return fail(std::string(invalid_shader_name_text));
    const auto candidate = folder / std::string(name);
    std::error_code error;
    // Follows links, so a link to nothing is reported as not found as well. Asking here gives a
    // message with the pack's name before canonical could answer a bare system error.
    static_cast<void>(fs::status(candidate, error));
    if (error) return fail(fmt::format("Shader pack \"{}\" was not found.", name));
    const auto real_folder = fs::canonical(folder, error);
    if (error) return os_error(error.value());
    const auto real_candidate = fs::canonical(candidate, error);
    if (error) return os_error(error.value());
    // Both sides are resolved, so a shaderpacks folder that is itself a link still works. A pack
    // linked to "/other/x.zip" has the parent "/other" and is refused.
    if (real_candidate.parent_path() != real_folder) return fail(std::string(choice_detail::outside_folder_text));
    struct stat info{};
    // Looks at the unresolved path, since canonical has already followed the links. This catches a
    // link to another pack in the same folder, which passes the parent test.
    if (::lstat(candidate.c_str(), &info) != 0) return os_error();
    if (S_ISLNK(info.st_mode)) return fail(std::string(choice_detail::linked_pack_text));
    return real_candidate;
}

}  // namespace ruvo::shaders
