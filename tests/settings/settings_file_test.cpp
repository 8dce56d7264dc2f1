// settings.json of the active game directory: the legacy copy, moving aside, migrations on
// load, and never losing a file that could not be read.
#include <filesystem>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "settings/instance_commands.hpp"
#include "settings/settings_commands.hpp"
#include "settings/settings_file.hpp"
#include "settings_env.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::settings {
namespace {

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// The test framework builds a new fixture object for each test, so each starts with its own
// temporary home and no settings file.
class SettingsFile : public fixture::SettingsEnv {
protected:
    std::string file_text() const { return test::TempDir::read(settings_file()); }
    // The call is qualified because this member hides the free function of the same name.
    std::vector<std::string> aside_copies() const { return fixture::aside_copies(launcher_data(), "settings"); }
};

TEST_F(SettingsFile, WithoutAnyFileGivesDefaultsAndCreatesOnlyTheTransferFile) {
    EXPECT_EQ(load_settings(app), default_settings());
    EXPECT_FALSE(fs::exists(settings_file()));
    EXPECT_TRUE(fs::exists(transfer_file()));
}

// Revision 2 in the legacy text matters: a file of revision zero is written back during the load,
// and the copy would then no longer equal the legacy bytes.
TEST_F(SettingsFile, CopiesTheLegacyFileInAndLeavesItAlone) {
    const std::string legacy = R"({"ram_gb":5,"background_preset_revision":2,"glass_style":"solid"})";
    fixture::write_file(ruvo_data() / "settings.json", legacy);
    const Settings loaded = load_settings(app);
    EXPECT_EQ(loaded.ram_gb, 5u);
    EXPECT_EQ(loaded.glass_style, "solid");
    EXPECT_EQ(file_text(), legacy);
    EXPECT_EQ(test::TempDir::read(ruvo_data() / "settings.json"), legacy);
}

TEST_F(SettingsFile, MovesAnUnparsableFileAsideAndUsesTheDefaults) {
    // Three ways to fail: broken syntax, a key given twice, and valid JSON without the required
    // ram_gb. All of them are treated as a file that does not parse.
    for (const char* broken : {"{not json", R"({"ram_gb":4,"ram_gb":4})", R"({"glass_style":"x"})"}) {
        fixture::write_file(settings_file(), broken);
        CaptureStderr();
        EXPECT_EQ(load_settings(app), default_settings()) << broken;
        EXPECT_NE(GetCapturedStderr().find("could not be read and was moved to"), std::string::npos);
        EXPECT_FALSE(fs::exists(settings_file()));
        ASSERT_EQ(aside_copies().size(), 1u);
        EXPECT_EQ(test::TempDir::read(launcher_data() / aside_copies()[0]), broken);
        // Clears the copy so that the next round again finds exactly one.
        fs::remove(launcher_data() / aside_copies()[0]);
    }
}

// Mended: bytes that are not UTF-8 count as a document that does not parse.
TEST_F(SettingsFile, MovesAFileThatIsNotUtf8Aside) {
    // The byte 0xFC cannot occur in UTF-8. Apart from its encoding the document is well formed and
    // has its ram_gb, so nothing else can cause the refusal.
    const std::string latin1 = "{\"ram_gb\":4,\"background_reactive_text\":\"Gr\xfc\xdf\"}";
    fixture::write_file(settings_file(), latin1);
    CaptureStderr();
    EXPECT_EQ(load_settings(app), default_settings());
    GetCapturedStderr();
    EXPECT_FALSE(fs::exists(settings_file()));
    ASSERT_EQ(aside_copies().size(), 1u);
    EXPECT_EQ(test::TempDir::read(launcher_data() / aside_copies()[0]), latin1);
}

// Mended: a file that cannot be read stays, and saving does not write defaults over it.
TEST_F(SettingsFile, NeverSavesOverAFileItCouldNotRead) {
    fs::create_directories(launcher_data());
    // The relative target is resolved in the link's own folder, so the link points to itself.
    fs::create_symlink("settings.json", settings_file());  // a loop: open() fails with ELOOP
    CaptureStderr();
    EXPECT_EQ(load_settings(app), default_settings());
    auto saved = save_settings(app, default_settings());
    GetCapturedStderr();
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.error().find("could not be read and was kept as it is"), std::string::npos) << saved.error();
    // is_symlink looks at the link itself; a check that follows it would run into the loop.
    EXPECT_TRUE(fs::is_symlink(settings_file()));
}

// A missing revision reads as 0. The load then raises it to 1, fills in the reactive id and text,
// and stores the result at once, so the file read back equals the loaded record.
TEST_F(SettingsFile, WritesTheReactivePresetOfRevisionZeroBack) {
    fixture::write_file(settings_file(), R"({"ram_gb":4})");
    const Settings loaded = load_settings(app);
    EXPECT_EQ(loaded.background_preset_revision, 1u);
    auto stored = read_settings(file_text());
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, loaded);
    EXPECT_EQ(stored->background_reactive_id, "particle-text");
    EXPECT_EQ(stored->background_reactive_text, "RUVO");

    // Revision zero again, but with an id already chosen: the preset must not replace it, neither
    // in the loaded record nor in the stored file.
    fixture::write_file(settings_file(), R"({"ram_gb":4,"background_reactive_id":"waves"})");
    EXPECT_EQ(load_settings(app).background_reactive_id, "waves");
    EXPECT_EQ(read_settings(file_text())->background_reactive_id, "waves");
}

// Revision 1 keeps the preset's write-back out of the way, so the file must stay byte for byte as
// it was although the loaded record differs. The document has no background_video_enabled, which
// the reader gives as true; the false seen below therefore comes from the load.
TEST_F(SettingsFile, OtherMigrationsShowButWaitForTheNextSave) {
    const std::string text =
        R"({"ram_gb":4,"background_preset_revision":1,"background_mode":"classic","background_default_video":"DEFAULT.MP4"})";
    fixture::write_file(settings_file(), text);
    const Settings loaded = load_settings(app);
    EXPECT_EQ(loaded.background_mode, "color");
    EXPECT_EQ(loaded.background_default_video, "Galaxy.mp4");
    EXPECT_FALSE(loaded.background_video_enabled);
    EXPECT_EQ(file_text(), text);
}

TEST_F(SettingsFile, FollowsTheActiveInstance) {
    const fs::path other = temp / "other";
    auto added = add_game_instance(app, "Other", other.string());
    ASSERT_TRUE(added) << added.error();
    fixture::write_file(other / "ruvo" / "settings.json", R"({"ram_gb":7,"background_preset_revision":1})");
    // Adding an instance does not make it active, so this load must still use the first game
    // directory. Only after the switch does the 7 appear.
    EXPECT_NE(load_settings(app).ram_gb, 7u);
    // The new instance is the last in the returned list, which is where its id is taken from.
    ASSERT_TRUE(set_active_game_instance(app, added->instances.back().id));
    EXPECT_EQ(load_settings(app).ram_gb, 7u);
    EXPECT_TRUE(fs::exists(other / "ruvo" / "ruvoui-transpher.json"));
}

TEST_F(SettingsFile, WriteFailsWhenTheLauncherFolderCannotBeMade) {
    // Puts a plain file at the path of the launcher folder, so the folder cannot be created. The
    // write reports the system's error, while a load still gives the defaults.
    fixture::write_file(launcher_data(), "a file where the folder belongs");
    auto written = write_settings_file(app, default_settings());
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().find("(os error"), std::string::npos);
    EXPECT_EQ(load_settings(app), default_settings());
}

// Compares bytes, so key order, spacing and the end of the file count as much as the values.
// ram_gb is set to 4 because the golden file holds that number.
TEST_F(SettingsFile, WritesTheGoldenFile) {
    Settings s;
    s.ram_gb = 4;
    ASSERT_TRUE(write_settings_file(app, s));
    EXPECT_EQ(file_text(), fixture::golden("settings-default.json"));
}

// Whatever the file holds, a load gives a record; brief, seeded, bounded.
TEST_F(SettingsFile, LoadingNeverFailsWhateverTheFileHolds) {
    const std::string valid = fixture::golden("settings-full.json");
    std::mt19937 random(20240611);
    // Makes one to four edits: overwrite a byte, erase up to eight, insert one, or cut the text
    // off. An erase or a cut can empty it, and the loop must stop then because a remainder by zero
    // is undefined.
    const auto mutate = [&](std::string text) {
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < edits && !text.empty(); ++i) {
            const std::size_t at = random() % text.size();
            switch (random() % 4) {
            case 0: text[at] = static_cast<char>(random()); break;
            case 1: text.erase(at, 1 + random() % 8); break;
            // The literal has 13 characters, the last two being bytes that break UTF-8, so the
            // remainder reaches each of them but not the terminating null.
            case 2: text.insert(at, 1, "{}[]\",:0e-\\\xff\xc3"[random() % 13]); break;
            default: text.resize(at); break;
            }
        }
        return text;
    };
    CaptureStderr();
    for (int round = 0; round < 300; ++round) {
        std::string bytes;
        // Every third round uses 0 to 63 random bytes, which rarely get past the first characters;
        // the other 200 rounds damage a valid file and so reach deeper into the reader.
        if (round % 3 == 0) {
            bytes.resize(random() % 64);
            for (auto& c : bytes) c = static_cast<char>(random());
        } else {
            bytes = mutate(valid);
        }
        fixture::write_file(settings_file(), bytes);
        const Settings loaded = load_settings(app);
        // Whatever came out of the load must also survive being written as text and read again.
        EXPECT_TRUE(read_settings(settings_file_text(loaded))) << "round " << round;
        // Removes the copies of this round so that they do not pile up over 300 rounds.
        for (const auto& name : aside_copies()) fs::remove(launcher_data() / name);
    }
    GetCapturedStderr();
}

}  // namespace
}  // namespace ruvo::settings
