// get_settings and save_settings: the asset grants, the presence messages, the order of the
// writes and which failure answers.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "settings/settings_commands.hpp"
#include "settings/settings_file.hpp"
#include "settings/system_info.hpp"
#include "settings_env.hpp"
#include "social/presence.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::settings {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SettingsCommands : public fixture::SettingsEnv {
protected:
    // Opened as a member, so the channel exists before a test body saves anything. Opening may
    // give null, hence the check at the start of the tests that read from it.
    std::unique_ptr<social::PresenceReceiver> presence = social::open_presence_channel();

    // Takes what is waiting without blocking, in the order it was sent, and stops at the first
    // empty receive. Commands taken here are gone, so a second call returns only newer ones.
    std::vector<social::PresenceCommand> sent() {
        std::vector<social::PresenceCommand> commands;
        while (auto command = presence->receive(0ms)) commands.push_back(*command);
        return commands;
    }
    // Keeps the grants for single files and leaves out recursive ones, because the tests ask which
    // particular files were opened.
    std::vector<fs::path> granted_files() const {
        std::vector<fs::path> files;
        for (const auto& [path, recursive] : app.allowed_paths()) {
            if (!recursive) files.push_back(path);
        }
        return files;
    }
    // A valid record with a small memory value; each test changes only the fields it is about.
    static Settings incoming() {
        Settings s;
        s.ram_gb = 3;
        return s;
    }
};

TEST_F(SettingsCommands, SaveStoresTheNormalisedRecordAndItsTransferFile) {
    ASSERT_NE(presence, nullptr);
    Settings s = incoming();
    // Two inputs that must not be stored as given: the style `Solid` becomes `frosted`, and the
    // language code is put in lower case.
    s.glass_style = "Solid";
    s.ruvoui_language = "EN";
    ASSERT_TRUE(save_settings(app, s));
    const Settings stored = read_settings(test::TempDir::read(settings_file())).value();
    EXPECT_EQ(stored.glass_style, "frosted");
    EXPECT_EQ(stored.ruvoui_language, "en");
    // The expected value allows for a test machine whose limit lies below 3 GB.
    EXPECT_EQ(stored.ram_gb, std::min<std::uint32_t>(3, system_info().max_ram_gb));
    EXPECT_NE(test::TempDir::read(transfer_file()).find(R"("language": "en")"), std::string::npos);
    // A save with visible presence still sends its state, but no ClearActivity.
    EXPECT_EQ(sent(), std::vector<social::PresenceCommand>{social::SetHidden{false}});
    // Loading must give back the stored record unchanged, so normalising it again has no further
    // effect.
    EXPECT_EQ(load_settings(app), stored);
}

TEST_F(SettingsCommands, SaveClampsRamToTheMachine) {
    Settings s = incoming();
    // Far above the limit of the machine, so the stored value has to come down to exactly
    // `max_ram_gb`.
    s.ram_gb = 100000;
    ASSERT_TRUE(save_settings(app, s));
    EXPECT_EQ(load_settings(app).ram_gb, system_info().max_ram_gb);
}

TEST_F(SettingsCommands, HidingThePresenceClearsItEvenWhenTheWriteFails) {
    ASSERT_NE(presence, nullptr);
    // With a file in place of the launcher's folder the save cannot write. The presence messages
    // must go out all the same, so that a player who asks to be hidden is hidden despite the disk
    // error.
    fixture::write_file(launcher_data(), "a file where the folder belongs");
    Settings s = incoming();
    s.hide_presence = true;
    auto saved = save_settings(app, s);
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.error().find("(os error"), std::string::npos) << saved.error();
    // The order counts: the hidden state is set first and the shown activity is cleared after it.
    EXPECT_EQ(sent(), (std::vector<social::PresenceCommand>{social::SetHidden{true}, social::ClearActivity{}}));
    EXPECT_FALSE(fs::exists(transfer_file()));
}

TEST_F(SettingsCommands, AutostartThatCannotBeAppliedAnswersAfterTheFilesAreWritten) {
    Settings s = incoming();
    s.windows_autostart = true;
    auto saved = save_settings(app, s);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Starting RUVO at sign-in is not available yet.");
    // The failure comes late: both files are already written and the stored flag stays true, so an
    // error from save_settings does not mean that nothing was saved.
    EXPECT_TRUE(read_settings(test::TempDir::read(settings_file()))->windows_autostart);
    EXPECT_TRUE(fs::exists(transfer_file()));
}

TEST_F(SettingsCommands, GetSettingsOpensTheListedBackgrounds) {
    const fs::path backgrounds = launcher_data() / "backgrounds";
    fixture::write_file(backgrounds / "sky.png", "png");
    fixture::write_file(backgrounds / "notes.txt", "text");
    // No settings file exists, so the answer is the defaults. The grants come from listing the
    // backgrounds folder, where the image is opened and the text file beside it is not.
    EXPECT_EQ(get_settings(app), default_settings());
    const auto files = granted_files();
    EXPECT_NE(std::find(files.begin(), files.end(), backgrounds / "sky.png"), files.end());
    EXPECT_EQ(std::find(files.begin(), files.end(), backgrounds / "notes.txt"), files.end());
}

// Mended: when the listing fails, a custom background outside the folder is not opened.
TEST_F(SettingsCommands, GetSettingsNeverOpensACustomBackgroundOutsideTheFolder) {
    fixture::write_file(ruvo_data() / "accounts.json", "{}");
    // A file in place of the folder makes the listing fail, which leaves the custom path as the
    // only candidate for a grant.
    fixture::write_file(launcher_data() / "backgrounds", "a file where the folder belongs");
    Settings s = incoming();
    s.background_custom_path = (ruvo_data() / "accounts.json").string();
    // Written directly and not through save_settings, so the record reaches get_settings with the
    // outside path just as set here.
    fixture::write_file(settings_file(), settings_file_text(s));
    static_cast<void>(get_settings(app));
    EXPECT_TRUE(granted_files().empty());
}

TEST_F(SettingsCommands, CustomBackgroundsMayBeOpenedOnlyFromInsideTheFolder) {
    const fs::path backgrounds = launcher_data() / "backgrounds";
    fixture::write_file(backgrounds / "mine.mp4", "video");
    fixture::write_file(ruvo_data() / "accounts.json", "{}");
    fixture::write_file(launcher_data() / "beside.png", "png");
    // The link's own path lies inside the folder while its target does not, so comparing path text
    // is not enough; the link has to be resolved first. The `..` case is similar: it begins with
    // the folder's path but ends at `beside.png` next to it.
    fs::create_symlink(ruvo_data() / "accounts.json", backgrounds / "escape.png");
    const struct {
        std::optional<std::string> path;
        bool allowed;
    } cases[] = {
        {(backgrounds / "mine.mp4").string(), true},
        {(backgrounds / ".." / "beside.png").string(), false},
        {(backgrounds / "escape.png").string(), false},
        {(ruvo_data() / "accounts.json").string(), false},
        {(backgrounds / "missing.mp4").string(), false},
        {backgrounds.string(), false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        Settings s = incoming();
        s.background_custom_path = c.path;
        // The check takes the record and the folder directly, so nothing needs saving. It also
        // refuses a missing file, the folder itself and an unset path.
        EXPECT_EQ(may_allow_custom_background(s, backgrounds), c.allowed) << c.path.value_or("none");
    }
}

}  // namespace
}  // namespace ruvo::settings
