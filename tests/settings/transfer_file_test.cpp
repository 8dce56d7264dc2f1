// ruvoui-transpher.json: its record from the settings, its exact text, and how it is written.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "hosting/bridge_token.hpp"
#include "settings/settings_file.hpp"
#include "settings/transfer_file.hpp"
#include "settings_env.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::settings {
namespace {

namespace fs = std::filesystem;

class TransferFile : public fixture::SettingsEnv {
protected:
    // If stat fails, the expectation records it and the zeroed struct is returned, so the calling
    // test goes on and reports its own checks too.
    struct stat file_stat() const {
        struct stat info {};
        EXPECT_EQ(::stat(transfer_file().c_str(), &info), 0);
        return info;
    }
    fs::path default_video(std::string_view name) const { return launcher_data() / "default-videos" / name; }
};

// The record is built by hand with a fixed token, so this checks the text alone, apart from the
// environment and the token of the run.
TEST(TransferText, MatchesTheGoldenFiles) {
    const RuvoUiTransfer with_bridge{
        hosting::BridgeEndpoint{1, "http://127.0.0.1:17474/server/world-import", "http://127.0.0.1:17474/server/local",
                                "0123abcd", true, true},
        "/home/player/Videos/clip.mp4", "en", true, false};
    EXPECT_EQ(transfer_file_text(with_bridge), fixture::golden("transfer-bridge.json"));
}

TEST_F(TransferFile, DefaultSettingsWriteTheGoldenFile) {
    // Fixes the port variables, so the endpoints in the file do not depend on the environment the
    // tests are started from.
    const test::ScopedEnvSet port{{"RUVO_IPC_PORT", "17474"}, {"VOSMAREL_IPC_PORT", nullptr}};
    // Loading the settings also writes the transfer file. The returned record is not needed here.
    static_cast<void>(load_settings(app));
    auto expected = fixture::golden("transfer-default.json");
    // The token differs from run to run, so the golden file holds the seven characters {token} in
    // its place. If they were missing, find would give npos and replace would throw.
    expected.replace(expected.find("{token}"), 7, hosting::bridge_token());
    EXPECT_EQ(test::TempDir::read(transfer_file()), expected);
}

// In custom mode the path is handed over when the type is exactly "video" and the path is not
// empty. In default mode the trimmed choice is looked up among the downloaded videos, with
// Galaxy.mp4 standing in for a missing or empty one. The other modes hand over nothing, even with
// both kinds of video set.
TEST_F(TransferFile, HandsOverTheBackgroundVideoOnlyForVideos) {
    fixture::write_file(default_video("Galaxy.mp4"), "video");
    fixture::write_file(default_video("Ocean.mp4"), "video");
    // A file of no bytes counts as not downloaded, so existing is not enough. Forest.mp4 is not
    // created at all and has the same result.
    fixture::write_file(default_video("Empty.mp4"), "");
    const struct {
        const char* name;
        const char* mode;
        std::optional<std::string> custom_type;
        std::optional<std::string> custom_path;
        std::optional<std::string> default_video;
        std::optional<std::string> expected;  // a bare name stands for the downloaded file
    } cases[] = {
        {"custom video", "custom", "video", "/videos/mine.mp4", {}, "/videos/mine.mp4"},
        {"custom image", "custom", "image", "/pictures/mine.png", {}, {}},
        {"custom Video in capitals", "custom", "Video", "/videos/mine.mp4", {}, {}},
        {"custom video without a path", "custom", "video", "", {}, {}},
        {"default without a choice", "default", {}, {}, {}, "Galaxy.mp4"},
        {"default with an empty choice", "default", {}, {}, "", "Galaxy.mp4"},
        {"default chosen", "default", {}, {}, " Ocean.mp4 ", "Ocean.mp4"},
        {"default not downloaded", "default", {}, {}, "Forest.mp4", {}},
        {"default of no bytes", "default", {}, {}, "Empty.mp4", {}},
        {"reactive", "reactive", "video", "/videos/mine.mp4", "Ocean.mp4", {}},
        {"color", "color", "video", "/videos/mine.mp4", "Ocean.mp4", {}},
    };
    for (const auto& c : cases) {
        Settings s;
        s.background_mode = c.mode;
        s.background_custom_type = c.custom_type;
        s.background_custom_path = c.custom_path;
        s.background_default_video = c.default_video;
        std::optional<std::string> expected = c.expected;
        // Custom paths start with a slash and stay as they are. A bare name such as Ocean.mp4
        // becomes its full path in the folder of default videos.
        if (expected && !expected->starts_with('/')) expected = default_video(*expected).string();
        EXPECT_EQ(build_ruvoui_transfer_record(app, s).background_video_path, expected) << c.name;
    }
}

// The setting is trimmed, including a no-break space, and compared without regard to case.
// Whatever is not "en" then gives "de", so "english" does not pass as a longer form.
TEST(TransferLanguage, IsEnglishOnlyForEn) {
    for (const auto& [setting, language] : std::initializer_list<std::pair<const char*, const char*>>{
             {" EN ", "en"}, {"en", "en"}, {"\u00a0En\n", "en"}, {"", "de"}, {"fr", "de"}, {"english", "de"}}) {
        EXPECT_EQ(ruvoui_language(setting), language) << setting;
    }
}

TEST_F(TransferFile, CarriesThisRunsBridgeOnTheReceiversPort) {
    const test::ScopedEnvSet port{{"RUVO_IPC_PORT", "40123"}, {"VOSMAREL_IPC_PORT", nullptr}};
    const auto bridge = build_ruvoui_transfer_record(app, Settings{}).server_world_import;
    ASSERT_TRUE(bridge);
    EXPECT_EQ(bridge->endpoint, "http://127.0.0.1:40123/server/world-import");
    EXPECT_EQ(bridge->catalog_endpoint, "http://127.0.0.1:40123/server/local");
    EXPECT_EQ(bridge->token.size(), 64u);
    EXPECT_EQ(bridge->token.find_first_not_of("0123456789abcdef"), std::string::npos);
    // A second record must equal the first, token included. A token made anew for each record
    // would no longer match the one already handed out.
    EXPECT_EQ(build_ruvoui_transfer_record(app, Settings{}).server_world_import, bridge) << "one token per run";
}

// Mended: the file is replaced through a temporary file and is the user's alone.
TEST_F(TransferFile, IsReplacedWholeAndReadableByTheUserAlone) {
    ASSERT_TRUE(write_ruvoui_transfer_file(app, Settings{}));
    const auto first = file_stat();
    EXPECT_EQ(first.st_mode & 0777, 0600u);
    Settings changed;
    changed.ruvoui_language = "en";
    ASSERT_TRUE(write_ruvoui_transfer_file(app, changed));
    const auto second = file_stat();
    // A new inode number shows that another file took the place of the old one. Writing into the
    // existing file would have kept the number, and a reader could have seen half the text.
    EXPECT_NE(second.st_ino, first.st_ino);
    EXPECT_EQ(second.st_mode & 0777, 0600u);
}

// Mended: the same bytes are not written again.
TEST_F(TransferFile, IsNotRewrittenWhenNothingChanged) {
    ASSERT_TRUE(write_ruvoui_transfer_file(app, Settings{}));
    // Moves the file time far into the past. Without it, a rewrite within the same second would go
    // unnoticed, because the check below compares whole seconds.
    const struct timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, transfer_file().c_str(), long_ago, 0), 0);
    // Loading without stored settings gives the same text as the default Settings written above,
    // so neither load may touch the file.
    static_cast<void>(load_settings(app));
    static_cast<void>(load_settings(app));
    EXPECT_EQ(file_stat().st_mtim.tv_sec, 1000000000);
}

TEST_F(TransferFile, TightensALooserFileEvenWithTheSameBytes) {
    ASSERT_TRUE(write_ruvoui_transfer_file(app, Settings{}));
    // Skipping the write for equal bytes must not skip the check of the mode. The content is
    // unchanged here, and the write still has to bring 0644 back to 0600.
    ASSERT_EQ(::chmod(transfer_file().c_str(), 0644), 0);
    ASSERT_TRUE(write_ruvoui_transfer_file(app, Settings{}));
    EXPECT_EQ(file_stat().st_mode & 0777, 0600u);
}

TEST_F(TransferFile, FailsWhenTheLauncherFolderCannotBeMade) {
    // A plain file at the path of the folder makes creating the folder fail, whatever user runs
    // the tests.
    fixture::write_file(launcher_data(), "a file where the folder belongs");
    auto written = write_ruvoui_transfer_file(app, Settings{});
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().find("(os error"), std::string::npos);
}

}  // namespace
}  // namespace ruvo::settings
