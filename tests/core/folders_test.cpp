/*
 * Tests where the game and data folders are looked for and how folders with older names are
 * carried over to the new ones. The lookups depend on environment variables, so those tests set or
 * unset the ones involved for their duration. The renames run on real folders below a temporary
 * one: an old folder moves only while nothing stands at the new name, so the order in which old
 * names are tried decides which one wins. Failures go to stderr, which some tests capture and
 * compare.
 */
#include "core/folders.hpp"

#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace ruvo::core {
namespace {

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// A null member means that the variable is unset. Rows in the table below may stop early, so
// {"/h"} sets only HOME.
struct Environment {
    const char* home = nullptr;
    const char* appdata = nullptr;
    const char* userprofile = nullptr;
    const char* xdg_data = nullptr;
};

// The last two variables are not part of the table but are unset as well, so that the environment
// of whoever runs the tests cannot influence the result.
test::ScopedEnvSet scoped_environment(const Environment& env) {
    return {{"HOME", env.home}, {"APPDATA", env.appdata}, {"USERPROFILE", env.userprofile},
            {"XDG_DATA_HOME", env.xdg_data}, {"LOCALAPPDATA", nullptr}, {"XDG_STATE_HOME", nullptr}};
}

TEST(DataFolders, FollowTheVariablesInOrderOfPreference) {
    // The two folders follow different chains. The game folder tries APPDATA, USERPROFILE, then
    // HOME; the data folder tries APPDATA, XDG_DATA_HOME, then HOME. With USERPROFILE alone the
    // game folder is therefore found, while the data folder falls back to a relative path.
    const struct {
        const char* label;
        Environment env;
        fs::path minecraft;
        fs::path data;
    } cases[] = {
        {"all set", {"/h", "/w/roam", "/u", "/x"}, "/w/roam/.minecraft", "/w/roam/RUVO"},
        {"profile, no APPDATA", {"/h", nullptr, "/u", "/x"}, "/u/AppData/Roaming/.minecraft", "/x/RUVO"},
        // The XDG data folder stands in for the app data, never for the game's own folder.
        {"home and xdg", {"/h", nullptr, nullptr, "/x"}, "/h/.minecraft", "/x/RUVO"},
        {"home only", {"/h"}, "/h/.minecraft", "/h/.local/share/RUVO"},
        {"nothing", {}, ".minecraft", "ruvo-data"},
        {"profile only", {nullptr, nullptr, "/u"}, "/u/AppData/Roaming/.minecraft", "ruvo-data"},
    };
    for (const auto& c : cases) {
        // Held in a variable so that the settings last through both checks of the row.
        const auto scoped = scoped_environment(c.env);
        EXPECT_EQ(minecraft_dir(), c.minecraft) << c.label;
        EXPECT_EQ(ruvo_data_dir(), c.data) << c.label;
    }
}

TEST(LegacyRenames, ListTheProjectFolderFirstWhenAsked) {
    // Both entries lead to the same new folder, and a rename leaves an existing one alone, so the
    // first old folder found takes the place.
    const std::vector<FolderRename> with{{"/b/Vosmarel", "/b/RUVO"}, {"/b/com.vosmarel.launcher", "/b/RUVO"}};
    const std::vector<FolderRename> without{{"/b/com.vosmarel.launcher", "/b/RUVO"}};
    EXPECT_EQ(legacy_app_data_renames("/b", true), with);
    EXPECT_EQ(legacy_app_data_renames("/b", false), without);
}

class RenameLegacyDir : public test::TempDirTest {
protected:
    // Runs the rename and answers what it printed.
    std::string rename(const fs::path& old_dir, const fs::path& new_dir) {
        // Each capture is ended by the matching GetCapturedStderr(), so a call returns the output
        // of its own rename alone.
        CaptureStderr();
        rename_legacy_dir(old_dir, new_dir);
        return GetCapturedStderr();
    }
};

TEST_F(RenameLegacyDir, MovesTheOldFolderOnceAndQuietly) {
    temp.write("old/settings.json", "{}");
    EXPECT_EQ(rename(temp / "old", temp / "new"), "");
    EXPECT_FALSE(fs::exists(temp / "old"));
    EXPECT_EQ(test::TempDir::read(temp / "new/settings.json"), "{}");
    // The second call finds no old folder, as at every later start, and must stay silent and leave
    // the moved files alone.
    EXPECT_EQ(rename(temp / "old", temp / "new"), "");
    EXPECT_TRUE(fs::exists(temp / "new/settings.json"));
}

TEST_F(RenameLegacyDir, LeavesEverythingWhenThereIsNothingToCarryOver) {
    temp.write("both-old/a", "old");
    temp.write("both-new/b", "new");
    temp.write("file-old", "a file");
    temp.write("dir-old/c", "c");
    temp.write("file-new", "in the way");
    // A link to nowhere: fs::exists() follows it and answers false, although the name is taken.
    // The rename must notice the link itself.
    fs::create_symlink(temp / "nowhere", temp / "link-new");
    const struct {
        const char* old_name;
        const char* new_name;
    } cases[] = {
        {"both-old", "both-new"}, {"file-old", "target"}, {"dir-old", "file-new"},
        {"dir-old", "link-new"}, {"missing", "target"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rename(temp / c.old_name, temp / c.new_name), "") << c.old_name;
    }
    EXPECT_EQ(test::TempDir::read(temp / "both-old/a"), "old");
    EXPECT_FALSE(fs::exists(temp / "both-new/a"));
    EXPECT_EQ(test::TempDir::read(temp / "file-old"), "a file");
    EXPECT_FALSE(fs::exists(temp / "target"));
    EXPECT_EQ(test::TempDir::read(temp / "file-new"), "in the way");
    EXPECT_TRUE(fs::is_directory(temp / "dir-old"));
    EXPECT_TRUE(fs::is_symlink(temp / "link-new"));
}

TEST_F(RenameLegacyDir, PrintsAFailedRenameOnceAndGoesOn) {
    fs::create_directory(temp / "old");
    // The old folder exists and the new name is free, so the rename is attempted, but the system
    // refuses to move a folder into itself. The error comes without any need for special
    // permissions.
    const auto into_itself = temp / "old" / "new";
    EXPECT_EQ(rename(temp / "old", into_itself),
              "[app-data] Rename fehlgeschlagen " + (temp / "old").string() + " → " + into_itself.string() +
                  ": Invalid argument (os error 22)\n");
    EXPECT_TRUE(fs::is_directory(temp / "old"));
}

class StartUpRenames : public test::TempDirTest {};

TEST_F(StartUpRenames, CarryBothPerUserFoldersOverAndPreferTheProjectFolder) {
    // Under "roam" both old folders exist. The project folder moves first, and the second one then
    // finds the new name taken and stays where it is.
    temp.write("roam/Vosmarel/project", "1");
    temp.write("roam/com.vosmarel.launcher/identifier", "2");
    temp.write("local/com.vosmarel.launcher/local", "3");
    temp.write("local/Vosmarel/never", "4");  // the project folder is not looked for here
    // Named strings, because the c_str() pointers handed over below have to stay valid.
    const auto roam = (temp / "roam").string();
    const auto local = (temp / "local").string();
    test::ScopedEnvSet scoped{{"APPDATA", roam.c_str()}, {"LOCALAPPDATA", local.c_str()}};
    CaptureStderr();
    rename_legacy_data_folders();
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_TRUE(fs::exists(temp / "roam/RUVO/project"));
    EXPECT_TRUE(fs::exists(temp / "roam/com.vosmarel.launcher/identifier"));
    EXPECT_TRUE(fs::exists(temp / "local/RUVO/local"));
    EXPECT_TRUE(fs::exists(temp / "local/Vosmarel/never"));
}

TEST_F(StartUpRenames, UseTheXdgFoldersWithoutTheWindowsVariables) {
    temp.write("home/.local/share/com.vosmarel.launcher/a", "1");
    temp.write("home/.local/state/com.vosmarel.launcher/b", "2");
    const auto home = (temp / "home").string();
    // With both XDG variables unset, the folders come from their defaults under HOME: .local/share
    // for data and .local/state for local data.
    test::ScopedEnvSet scoped{{"HOME", home.c_str()}, {"APPDATA", nullptr}, {"LOCALAPPDATA", nullptr},
                              {"XDG_DATA_HOME", nullptr}, {"XDG_STATE_HOME", nullptr}};
    rename_legacy_data_folders();
    EXPECT_TRUE(fs::exists(temp / "home/.local/share/RUVO/a"));
    EXPECT_TRUE(fs::exists(temp / "home/.local/state/RUVO/b"));
}

class GameDirRenames : public test::TempDirTest {};

TEST_F(GameDirRenames, CarryTheLauncherFoldersOfAGameDirOver) {
    // A game folder holds a visible and a hidden launcher folder. One call renames both, each to
    // the new name of its own kind.
    temp.write("vosmarel/settings.json", "s");
    temp.write(".vosmarel/active-shader.txt", "a");
    migrate_legacy_launcher_dir(temp.path());
    EXPECT_EQ(launcher_hidden_dir(temp.path()), temp / ".ruvo");
    EXPECT_EQ(test::TempDir::read(temp / "ruvo/settings.json"), "s");
    EXPECT_EQ(test::TempDir::read(temp / ".ruvo/active-shader.txt"), "a");
    EXPECT_FALSE(fs::exists(temp / "vosmarel"));
    EXPECT_FALSE(fs::exists(temp / ".vosmarel"));
}

TEST_F(GameDirRenames, HiddenFolderIsNamedEvenWhenNothingExists) {
    EXPECT_EQ(launcher_hidden_dir(temp / "missing"), temp / "missing" / ".ruvo");
    // Asking for the path must not create anything, not even the game folder.
    EXPECT_FALSE(fs::exists(temp / "missing"));
}

}  // namespace
}  // namespace ruvo::core
