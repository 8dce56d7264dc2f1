/*
 * Builds a fresh tree for each test, with a launcher, a symlink to it and desktop entries that
 * reach it in different ways or not at all. SetUp writes the entries through entry(); a test then
 * passes places() to the code it exercises and reads the outcome back with icon_of().
 */
#pragma once
// A temporary HOME with desktop entries: the launcher's, another program's, and ones the
// update must not touch.

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "desktop/desktop_entry.hpp"
#include "desktop/shortcut_icons.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::test {

class ShortcutHome : public TempDirTest {
protected:
    void SetUp() override {
        // The space in the folder name means Exec has to quote the path.
        temp.write("opt/RUVO Launcher/ruvo", "the launcher");
        std::filesystem::create_directories(temp / "bin");
        std::filesystem::create_symlink(executable, temp / "bin" / "ruvo");
        // The desktop folder has a localised name, so it can only be found by reading this file.
        temp.write("home/.config/user-dirs.dirs", "# written by xdg-user-dirs\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");

        // `program` closes the quote that entry() opens, giving Exec="<path>" %U.
        entry("home/.local/share/applications/ruvo.desktop", executable.string() + "\" %U", 0644, true);
        entry("home/.local/share/applications/other.desktop", "/usr/bin/other", 0644);
        // Names the launcher through the symlink, and the file has an upper-case extension.
        entry("home/.local/share/applications/RUVO-LINK.DESKTOP", (temp / "bin" / "ruvo").string(), 0644);
        entry("home/.local/share/applications/sub/ruvo.desktop", executable.string(), 0644);
        entry("home/elsewhere/ruvo.desktop", executable.string(), 0644);
        std::filesystem::create_symlink(temp / "home/elsewhere/ruvo.desktop",
                                        temp / "home/.local/share/applications/linked.desktop");
        entry("home/Schreibtisch/ruvo.desktop", executable.string(), 0755);
    }

    // An entry whose Exec names `program` (quoted when `quoted`, with the rest after it).
    void entry(const std::string& relative, const std::string& program, mode_t mode, bool quoted = false) {
        const std::string exec = quoted ? "\"" + program : desktop::quote_exec_argument(program);
        // The second Icon belongs to another group, so code that ignores groups would pick up or
        // change the wrong line.
        const auto file = temp.write(relative, "[Desktop Entry]\nType=Application\nName=Some app\nExec=" + exec +
                                                   "\nIcon=original\n\n[Desktop Action Open]\nExec=x\nIcon=action\n");
        ::chmod(file.c_str(), mode);
    }

    std::optional<std::string> icon_of(const std::string& relative) const {
        return desktop::desktop_entry_value(TempDir::read(temp / relative), "Icon");
    }

    desktop::ShortcutIconPlaces places() const {
        return {data, desktop::user_shortcut_folders(temp / "home", std::nullopt, std::nullopt), executable};
    }

    // `temp` comes from the base class and so exists before these paths are built. SetUp does not
    // create `data`.
    std::filesystem::path executable = temp / "opt" / "RUVO Launcher" / "ruvo";
    std::filesystem::path data = temp / "data";
};

}  // namespace ruvo::test
