/*
 * Switches start at sign-in by the presence of one desktop entry file. enable writes the whole
 * entry afresh, disable deletes it, and is_enabled reads it back, so the file is the only state
 * and outside edits count. All three find it through entry_file, built from the folder and id
 * given at construction.
 */
#include "desktop/autostart.hpp"

#include <fmt/format.h>


#include "core/atomic_file.hpp"
#include "desktop/desktop_entry.hpp"
#include "desktop/read_file.hpp"
#include "platform/known_folders.hpp"

namespace ruvo::desktop {

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t max_entry_bytes = 1 << 20;

std::string entry_text(const AutostartEntry& entry) {
    return fmt::format(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name={}\n"
        "Exec={}\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n",
        escape_desktop_value(entry.name), quote_exec_argument(entry.executable.string()));
}

}  // namespace

Result<void> apply_autostart_setting(AutostartService& service, bool enabled) {
    return enabled ? service.enable() : service.disable();
}

std::optional<fs::path> user_autostart_folder() {
    const auto config = platform::config_dir();
    if (!config) return std::nullopt;
    return *config / "autostart";
}

fs::path XdgAutostart::entry_file() const { return entry_.folder / (entry_.id + ".desktop"); }

Result<void> XdgAutostart::enable() { return core::write_file_atomic(entry_file(), entry_text(entry_)); }

Result<void> XdgAutostart::disable() {
    std::error_code error;
    // Removing a missing file sets no error, so disabling twice succeeds.
    fs::remove(entry_file(), error);
    if (error) return fail(os_error_text(error.value()));
    return {};
}

Result<bool> XdgAutostart::is_enabled() {
    auto text = read_file_bytes(entry_file(), max_entry_bytes);
    if (!text) {
        std::error_code error;
        // Only an entry known to be absent means "off". One that exists but cannot be read, or
        // whose existence cannot be determined, returns the read error.
        if (!fs::exists(entry_file(), error) && !error) return false;
        return std::unexpected(std::move(text.error()));
    }
    return desktop_entry_value(*text, "Hidden") != "true" &&
           desktop_entry_value(*text, "X-GNOME-Autostart-enabled") != "false";
}

}  // namespace ruvo::desktop
