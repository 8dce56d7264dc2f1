/*
 * Tests starting with the session on two levels. A recording service shows which calls the setting
 * leads to and that an error text passes through unchanged. The XDG service then works on real
 * desktop entry files below a temporary HOME, where being enabled depends on the entry's contents
 * as well as its existence. The last test checks how the folder itself is found.
 */
#include "desktop/autostart.hpp"

#include <gtest/gtest.h>

#include "desktop/desktop_entry.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::desktop {
namespace {

namespace fs = std::filesystem;

// Records what it was asked; fails when told to.
class RecordingAutostart final : public AutostartService {
public:
    Result<void> enable() override { return answer("enable"); }
    Result<void> disable() override { return answer("disable"); }
    // A fixed answer that is not recorded: code that skipped disable because the service is
    // already off would show up as a missing call.
    Result<bool> is_enabled() override { return false; }

    std::vector<std::string> calls;
    std::optional<std::string> failure;

private:
    // The call is recorded before the failure is returned, so refused requests appear in the list
    // too.
    Result<void> answer(const char* call) {
        calls.emplace_back(call);
        if (failure) return fail(*failure);
        return {};
    }
};

TEST(ApplyAutostartSetting, AsksTheServiceEveryTime) {
    RecordingAutostart service;
    EXPECT_TRUE(apply_autostart_setting(service, false));
    EXPECT_TRUE(apply_autostart_setting(service, false));  // already off: asked again
    EXPECT_TRUE(apply_autostart_setting(service, true));
    // Two calls to disable prove that the current state is not used to save a request.
    EXPECT_EQ(service.calls, (std::vector<std::string>{"disable", "disable", "enable"}));

    service.failure = "The session refused.";
    const auto applied = apply_autostart_setting(service, true);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error(), "The session refused.");
}

// The user's own autostart folder, in a temporary HOME.
class XdgAutostartTest : public test::TempDirTest {
protected:
    // Must stay the first member. The folder below is worked out from these variables, and the
    // service from the folder; in another order the tests would touch the real user's autostart
    // folder. The null value removes XDG_CONFIG_HOME, so HOME decides.
    test::ScopedEnvSet env{{"HOME", temp.path().c_str()}, {"XDG_CONFIG_HOME", nullptr}};
    fs::path folder = user_autostart_folder().value();
    XdgAutostart autostart{{folder, "ruvo", "/opt/RUVO Launcher/ruvo", "RUVO"}};
};

TEST_F(XdgAutostartTest, OnWritesTheEntryAndOffRemovesIt) {
    // Compared with false on purpose: EXPECT_FALSE would ask whether the call failed, not what it
    // answered.
    EXPECT_EQ(autostart.is_enabled(), false);
    ASSERT_TRUE(autostart.enable());
    EXPECT_EQ(autostart.entry_file(), temp / ".config" / "autostart" / "ruvo.desktop");
    const std::string text = test::TempDir::read(folder / "ruvo.desktop");
    EXPECT_EQ(desktop_entry_value(text, "Type"), "Application");
    EXPECT_EQ(desktop_entry_value(text, "Name"), "RUVO");
    const auto exec = desktop_entry_value(text, "Exec");
    ASSERT_TRUE(exec);
    // The space in the path forces the quotes; exec_program removes them again.
    EXPECT_EQ(*exec, "\"/opt/RUVO Launcher/ruvo\"");  // no arguments
    EXPECT_EQ(exec_program(*exec), "/opt/RUVO Launcher/ruvo");
    EXPECT_EQ(autostart.is_enabled(), true);

    ASSERT_TRUE(autostart.disable());
    EXPECT_FALSE(fs::exists(folder / "ruvo.desktop"));
    EXPECT_EQ(autostart.is_enabled(), false);
    EXPECT_TRUE(autostart.disable()) << "off when already off";
}

TEST_F(XdgAutostartTest, AnEntrySwitchedOffByTheDesktopIsNotEnabled) {
    // Each write replaces the whole file, so the two ways of switching an entry off, Hidden=true
    // and the GNOME key, are tested separately.
    temp.write(".config/autostart/ruvo.desktop", "[Desktop Entry]\nExec=/opt/ruvo\nHidden=true\n");
    EXPECT_EQ(autostart.is_enabled(), false);
    temp.write(".config/autostart/ruvo.desktop", "[Desktop Entry]\nExec=/opt/ruvo\nX-GNOME-Autostart-enabled=false\n");
    EXPECT_EQ(autostart.is_enabled(), false);
    ASSERT_TRUE(apply_autostart_setting(autostart, true));
    // Enabling has to override the entry's off switch; leaving the existing file as it is would
    // still read as disabled.
    EXPECT_EQ(autostart.is_enabled(), true);
}

TEST_F(XdgAutostartTest, FailuresGiveTheSystemText) {
    // A file called .config makes it impossible to create the autostart folder beneath it.
    temp.write(".config", "a file where the folder belongs");
    const auto enabled = autostart.enable();
    ASSERT_FALSE(enabled);
    EXPECT_NE(enabled.error().find("(os error"), std::string::npos) << enabled.error();
}

TEST(UserAutostartFolder, FollowsTheConfigFolder) {
    test::ScopedEnvSet env{{"XDG_CONFIG_HOME", "/x/config"}, {"HOME", "/x/home"}};
    EXPECT_EQ(user_autostart_folder(), fs::path("/x/config/autostart"));
    // Hides the variable set above while HOME stays, which leaves the .config fallback.
    test::ScopedEnv no_xdg("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(user_autostart_folder(), fs::path("/x/home/.config/autostart"));
}

}  // namespace
}  // namespace ruvo::desktop
