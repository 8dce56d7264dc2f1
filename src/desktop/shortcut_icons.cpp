/*
 * Brings the user's desktop entries in line with a chosen icon variant. update_shortcut_icons
 * stops early if the marker shows the work is done; otherwise it turns the PNG into an icon file,
 * rewrites the matching entries in each folder, and writes the marker last. That order matters:
 * entries never point at an icon that could not be written, and an interrupted run leaves no new
 * marker, so the next call repeats it. Problems with single folders or entries are skipped
 * silently.
 */
#include "desktop/shortcut_icons.hpp"

#include <sys/stat.h>

#include "core/atomic_file.hpp"
#include "core/text/utf8.hpp"
#include "desktop/desktop_entry.hpp"
#include "desktop/ico.hpp"
#include "desktop/image_file.hpp"
#include "desktop/read_file.hpp"
#include "desktop/resample.hpp"

namespace ruvo::desktop {

namespace fs = std::filesystem;

namespace {

// Limits the user-dirs file, the marker and each entry to 1 MiB; a larger one is treated like an
// unreadable one.
constexpr std::uintmax_t max_shortcut_file_bytes = 1 << 20;
constexpr std::uint32_t icon_size = 256;

// XDG_DESKTOP_DIR="$HOME/Desktop" or an absolute path, as xdg-user-dirs writes it.
std::optional<fs::path> desktop_dir_setting(const fs::path& user_dirs_file, const fs::path& home) {
    auto text = read_file_bytes(user_dirs_file, max_shortcut_file_bytes);
    if (!text) return std::nullopt;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const std::size_t feed = rest.find('\n');
        std::string_view line = core::trim_white_space(rest.substr(0, feed));
        rest = feed == std::string_view::npos ? std::string_view{} : rest.substr(feed + 1);
        // The key with its opening quote is 17 characters and the closing quote one more, so 19
        // demands a value of at least one character. For "$HOME/Desktop" the line has 31
        // characters and the value 13.
        if (!line.starts_with("XDG_DESKTOP_DIR=\"") || !line.ends_with('"') || line.size() < 19) continue;
        std::string_view value = line.substr(17, line.size() - 18);
        // The slash is dropped as well, because appending a path that starts with one would
        // replace home instead of extending it.
        if (value.starts_with("$HOME")) return home / std::string(value.substr(value.starts_with("$HOME/") ? 6 : 5));
        if (value.starts_with('/')) return fs::path(std::string(value));
    }
    return std::nullopt;
}

Result<std::string> icon_file_bytes(std::string_view png) {
    auto image = decode_image(png, ImageFormat::png);
    if (!image) return std::unexpected(std::move(image.error()));
    return encode_ico(resample(*image, icon_size, icon_size, ResampleFilter::lanczos3));
}

// The marker text names both variant and executable, so changing either, or deleting the icon
// file, makes the work run again.
bool already_applied(const fs::path& icon, const fs::path& marker, std::string_view marker_text) {
    std::error_code error;
    if (!fs::exists(icon, error)) return false;
    const auto text = read_file_bytes(marker, max_shortcut_file_bytes);
    return text && core::is_valid_utf8(*text) && *text == marker_text;
}

bool is_launcher_program(const std::string& program, const fs::path& executable) {
    if (program == executable.string()) return true;
    // The same file by another name: a link to the executable, say.
    std::error_code error;
    // Only absolute names are compared as files; a relative one would be looked up from the
    // current working directory. An error, such as a missing file, counts as no match.
    return fs::path(program).is_absolute() && fs::equivalent(program, executable, error) && !error;
}

bool has_desktop_extension(const fs::path& file) { return core::to_lower_ascii(file.extension().string()) == ".desktop"; }

// Points one entry at the icon when it is the launcher's; keeps the file's permission bits,
// since the desktop runs only entries marked executable.
void update_entry(const fs::path& entry, const fs::path& icon, const fs::path& executable) {
    struct stat info {};
    // lstat looks at the entry itself, so a symbolic link is not a regular file here and is left
    // alone.
    if (::lstat(entry.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;  // links lead elsewhere
    const auto text = read_file_bytes(entry, max_shortcut_file_bytes);
    if (!text) return;
    const auto exec = desktop_entry_value(*text, "Exec");
    const auto program = exec ? exec_program(*exec) : std::nullopt;
    if (!program || !is_launcher_program(*program, executable)) return;
    const auto updated = with_desktop_entry_icon(*text, icon.string());
    // Unchanged text is not written, so repeated runs leave the file untouched. The mask strips
    // the file type from st_mode: 0100755 becomes 0755.
    if (updated && *updated != *text) (void)core::write_file_atomic(entry, *updated, info.st_mode & 07777);
}

void update_entries_in(const fs::path& folder, const fs::path& icon, const fs::path& executable) {
    std::error_code error;
    // A folder that cannot be opened yields the end iterator at once, and a failed increment ends
    // the loop, so neither throws.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (has_desktop_extension(it->path())) update_entry(it->path(), icon, executable);
    }
}

}  // namespace

std::vector<fs::path> user_shortcut_folders(const fs::path& home, const std::optional<fs::path>& data_home,
                                            const std::optional<fs::path>& config_home) {
    // A relative path is ignored in favour of the default, as the XDG base directory rules ask.
    const fs::path data = data_home && data_home->is_absolute() ? *data_home : home / ".local" / "share";
    const fs::path config = config_home && config_home->is_absolute() ? *config_home : home / ".config";
    return {data / "applications", desktop_dir_setting(config / "user-dirs.dirs", home).value_or(home / "Desktop")};
}

Result<fs::path> current_executable() {
    std::error_code error;
    fs::path path = fs::read_symlink("/proc/self/exe", error);
    if (error) return fail(os_error_text(error.value()));
    return path;
}

// With the variant in the file name, switching variants changes the Icon text of the entries,
// which is what makes update_entry rewrite them.
fs::path app_icon_file(const fs::path& launcher_data_dir, std::string_view variant) {
    return launcher_data_dir / ("app-icon-" + std::string(variant) + ".ico");
}

fs::path app_icon_marker_file(const fs::path& launcher_data_dir) { return launcher_data_dir / "app-icon-applied.txt"; }

Result<void> update_shortcut_icons(std::string_view variant, std::string_view png, const ShortcutIconPlaces& places) {
    auto executable = places.executable ? Result<fs::path>(*places.executable) : current_executable();
    if (!executable) return std::unexpected(std::move(executable.error()));
    const fs::path icon = app_icon_file(places.launcher_data_dir, variant);
    const fs::path marker = app_icon_marker_file(places.launcher_data_dir);
    const std::string marker_text = std::string(variant) + "|" + executable->string();
    if (already_applied(icon, marker, marker_text)) return {};

    auto bytes = icon_file_bytes(png);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    if (auto written = core::write_file_atomic(icon, *bytes); !written) return written;

    // Desktops watch these folders and reload a changed entry themselves: nothing to notify.
    for (const fs::path& folder : places.shortcut_folders) update_entries_in(folder, icon, *executable);
    (void)core::write_file_atomic(marker, marker_text);  // without it the next start does this again
    return {};
}

}  // namespace ruvo::desktop
