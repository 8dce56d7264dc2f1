/*
 * Runs the shortcut icon update on a made-up home folder and reads back the launcher entries, the
 * icon file and the marker it leaves in the data folder. The ShortcutIcons tests pass the
 * fixture's places() and a variant's PNG to update_shortcut_icons, then compare each entry's icon
 * with the path of the new .ico or with the "original" it started with. The marker ties the steps
 * of one test together, since a repeat with the same variant and executable is skipped. The last
 * two tests need no fixture and check the folder lookup and the path of the running program.
 */
#include "desktop/shortcut_icons.hpp"

#include <gtest/gtest.h>

#include "desktop/app_icon.hpp"
#include "desktop/image_file.hpp"
#include "desktop/resample.hpp"
#include "fixtures.hpp"
#include "shortcut_fixture.hpp"

namespace ruvo::desktop {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

class ShortcutIcons : public test::ShortcutHome {};

// The mask drops the file type bits, so the result compares directly with an octal such as 0755.
mode_t mode_of(const fs::path& file) {
    struct stat info {};
    ::stat(file.c_str(), &info);
    return info.st_mode & 07777;
}

TEST_F(ShortcutIcons, TheLaunchersEntriesPointAtTheVariantsIcon) {
    ASSERT_TRUE(update_shortcut_icons("dark", app_icon_png("dark"), places()));
    const std::string icon = (data / "app-icon-dark.ico").string();

    EXPECT_EQ(icon_of("home/.local/share/applications/ruvo.desktop"), icon);
    EXPECT_EQ(icon_of("home/.local/share/applications/RUVO-LINK.DESKTOP"), icon) << "a link to the executable";
    EXPECT_EQ(icon_of("home/Schreibtisch/ruvo.desktop"), icon) << "the desktop folder of user-dirs.dirs";
    // Writing the entry as a newly created file would lose its execute bits, so the mode has to be
    // carried over.
    EXPECT_EQ(mode_of(temp / "home/Schreibtisch/ruvo.desktop"), 0755u) << "still runnable from the desktop";
    EXPECT_EQ(icon_of("home/.local/share/applications/other.desktop"), "original");
    EXPECT_EQ(icon_of("home/.local/share/applications/sub/ruvo.desktop"), "original") << "subfolders are not entered";
    EXPECT_EQ(icon_of("home/elsewhere/ruvo.desktop"), "original") << "linked entries are not followed";
    // Renaming a new file over the link would have turned it into a plain file, which the icon
    // check above cannot tell.
    EXPECT_TRUE(fs::is_symlink(temp / "home/.local/share/applications/linked.desktop"));
    // The action's own Icon stays.
    const std::string text = TempDir::read(temp / "home/.local/share/applications/ruvo.desktop");
    // The search text spans the whole action group, because a lone Icon=action would not show that
    // the line is still in its own group.
    EXPECT_NE(text.find("[Desktop Action Open]\nExec=x\nIcon=action\n"), std::string::npos) << text;

    // The marker is compared as a whole: variant, a bar and the executable's path, without a line
    // end.
    EXPECT_EQ(TempDir::read(data / "app-icon-applied.txt"), "dark|" + executable.string());
}

TEST_F(ShortcutIcons, TheIconFileIsAnIcoThatGdkPixbufReads) {
    ASSERT_TRUE(update_shortcut_icons("blue", app_icon_png("blue"), places()));
    // GdkPixbuf serves as an independent reader. The comparison is exact, so the expected picture
    // has to go through the same 256 by 256 Lanczos resampling as the icon.
    const auto read = test::pixbuf_decode(data / "app-icon-blue.ico");
    const auto expected = resample(decode_image(app_icon_png("blue"), ImageFormat::png).value(), 256, 256,
                                   ResampleFilter::lanczos3);
    EXPECT_EQ(read.width, 256u);
    EXPECT_EQ(read.height, 256u);
    EXPECT_TRUE(read == expected) << "rows, channel order or alpha differ";
}

TEST_F(ShortcutIcons, TheMarkerSkipsARepeatUntilVariantOrIconChanges) {
    const auto places_now = places();
    const std::string entry = "home/.local/share/applications/ruvo.desktop";
    ASSERT_TRUE(update_shortcut_icons("dark", app_icon_png("dark"), places_now));
    // A foreign icon makes the outcome visible: "mine" afterwards means the run was skipped, the
    // .ico path means the entry was written again.
    temp.write(entry, "[Desktop Entry]\nExec=\"" + executable.string() + "\"\nIcon=mine\n");

    ASSERT_TRUE(update_shortcut_icons("dark", app_icon_png("dark"), places_now));
    EXPECT_EQ(icon_of(entry), "mine") << "the same variant for the same executable is done";

    // The entry still says "mine" from the skipped run, so it needs no reset before this step.
    ASSERT_TRUE(update_shortcut_icons("blue", app_icon_png("blue"), places_now));
    EXPECT_EQ(icon_of(entry), (data / "app-icon-blue.ico").string());
    EXPECT_TRUE(fs::exists(data / "app-icon-dark.ico")) << "both variants' files may lie side by side";
    EXPECT_EQ(TempDir::read(data / "app-icon-applied.txt"), "blue|" + executable.string());

    temp.write(entry, "[Desktop Entry]\nExec=\"" + executable.string() + "\"\nIcon=mine\n");
    // The marker still names blue and this executable, so the missing file alone has to cause the
    // new run.
    fs::remove(data / "app-icon-blue.ico");
    ASSERT_TRUE(update_shortcut_icons("blue", app_icon_png("blue"), places_now));
    EXPECT_EQ(icon_of(entry), (data / "app-icon-blue.ico").string()) << "a missing icon file is made again";

    auto moved = places_now;
    // Variant and icon file stay as they were and only the path differs from the marker. The
    // entry's Exec keeps the earlier path and still has to match.
    moved.executable = temp / "bin" / "ruvo";
    temp.write(entry, "[Desktop Entry]\nExec=\"" + executable.string() + "\"\nIcon=mine\n");
    ASSERT_TRUE(update_shortcut_icons("blue", app_icon_png("blue"), moved));
    EXPECT_EQ(icon_of(entry), (data / "app-icon-blue.ico").string()) << "another executable path runs again";
}

// Finding no entry counts as success, and the marker records the executable that was searched for,
// not one found in an entry.
TEST_F(ShortcutIcons, WithoutAnyLauncherEntryTheMarkerIsStillWritten) {
    auto elsewhere = places();
    elsewhere.executable = temp / "somewhere" / "else";
    ASSERT_TRUE(update_shortcut_icons("blue", app_icon_png("blue"), elsewhere));
    EXPECT_EQ(icon_of("home/.local/share/applications/ruvo.desktop"), "original");
    EXPECT_EQ(TempDir::read(data / "app-icon-applied.txt"), "blue|" + elsewhere.executable->string());
}

TEST_F(ShortcutIcons, FailuresLeaveEveryEntryAlone) {
    const auto undecodable = update_shortcut_icons("blue", "not a png", places());
    ASSERT_FALSE(undecodable);
    EXPECT_EQ(undecodable.error(), "Not a PNG image.");

    // A plain file under the folder's name makes every write below it fail, even when the tests
    // run as root.
    temp.write("data", "a file where the folder belongs");
    const auto unwritable = update_shortcut_icons("blue", app_icon_png("blue"), places());
    ASSERT_FALSE(unwritable);
    // Only the start of the suffix is checked, because the number and the wording before it depend
    // on the system's error.
    EXPECT_NE(unwritable.error().find("(os error"), std::string::npos) << unwritable.error();

    EXPECT_EQ(icon_of("home/.local/share/applications/ruvo.desktop"), "original");
    EXPECT_EQ(icon_of("home/Schreibtisch/ruvo.desktop"), "original");
}

TEST_F(ShortcutIcons, TheThreadBodyLogsOneLineOnFailureOnly) {
    ::testing::internal::CaptureStderr();
    // The body is called directly, not on a thread of its own, so its output is complete when the
    // capture is read.
    shortcut_icon_thread("blue", "not a png", places());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[RUVO] Updating shortcut icons failed: Not a PNG image.\n");

    ::testing::internal::CaptureStderr();
    shortcut_icon_thread("blue", app_icon_png("blue"), places());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(UserShortcutFolders, FollowTheXdgFolders) {
    TempDir temp;
    // This folder is never created, so the expected paths come from the arguments alone and need
    // not exist.
    const fs::path home = temp / "home";
    EXPECT_EQ(user_shortcut_folders(home, std::nullopt, std::nullopt),
              (std::vector<fs::path>{home / ".local/share/applications", home / "Desktop"}));

    // The documents line comes first to show that the desktop is found by its key and not by its
    // position.
    temp.write("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_DESKTOP_DIR=\"/srv/desk\"\n");
    EXPECT_EQ(user_shortcut_folders(home, temp / "data", temp / "config"),
              (std::vector<fs::path>{temp / "data/applications", "/srv/desk"}));
    // Relative XDG values are ignored, as the XDG rules ask.
    EXPECT_EQ(user_shortcut_folders(home, fs::path("data"), fs::path("config")),
              (std::vector<fs::path>{home / ".local/share/applications", home / "Desktop"}));
}

TEST(CurrentExecutable, IsThisTestProgram) {
    const auto executable = current_executable();
    ASSERT_TRUE(executable) << executable.error();
    // The name is that of the built test program, so renaming the build target means changing it
    // here too.
    EXPECT_EQ(executable->filename(), "desktop_tests");
}

}  // namespace
}  // namespace ruvo::desktop
