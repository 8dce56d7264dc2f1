// instances.json on disk, the active game directory and the instance commands.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/folders.hpp"
#include "settings/instance_commands.hpp"
#include "settings/instances.hpp"
#include "settings_env.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::settings {
namespace {

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Tests here either place a list on disk with `store` and call a command, or call a command first
// and compare its answer with `stored`. That comparison matters because a command could answer
// with a changed list it had not saved.
class Instances : public fixture::SettingsEnv {
protected:
    void store(const InstancesConfig& config) { fixture::write_file(instances_file(), instances_file_text(config)); }
    // A file that does not parse is recorded as a failure and gives an empty list, so the calling
    // test goes on instead of reading a missing value.
    InstancesConfig stored() const {
        auto read = read_instances_config(test::TempDir::read(instances_file()));
        EXPECT_TRUE(read) << read.error();
        return read.value_or(InstancesConfig{});
    }
    // Gives only the path text under the test's temporary folder; the folder itself is not
    // created.
    std::string game(std::string_view name) const { return (temp / name).string(); }
    std::vector<std::string> aside_copies() const { return fixture::aside_copies(ruvo_data(), "instances"); }
    void make_unreadable() {
        // The folder has to exist before a link can be placed in it.
        fs::create_directories(ruvo_data());
        fs::create_symlink("instances.json", instances_file());  // a loop: open() fails with ELOOP
    }
};

TEST(InstancesFile, IsWrittenByteForByteAsTheGoldenFile) {
    // The quotes in the second name make the comparison cover JSON escaping too. One list has two
    // golden texts, one for the file on disk and one for the answer to the caller.
    const InstancesConfig config{"inst-1700000000000",
                                 {{"default", ".minecraft", "/home/player/.minecraft"},
                                  {"inst-1700000000000", "Modded \"1.21\"", "/srv/games/modded"}}};
    EXPECT_EQ(instances_file_text(config), fixture::golden("instances.json"));
    EXPECT_EQ(serialize_instances_config(config), fixture::golden("instances-answer.json"));
}

TEST_F(Instances, FirstReadWritesTheDefaultListAndGivesTheGameFolder) {
    // Asking for the active folder is not a pure read: with no file present it also writes the
    // default list, which the next line finds on disk.
    EXPECT_EQ(active_game_dir(&app), game_dir());
    EXPECT_EQ(test::TempDir::read(instances_file()), instances_file_text(default_instances_config()));
    EXPECT_EQ(default_instances_config().instances.at(0).path, core::minecraft_dir().string());
}

// The three lists take the fallbacks in turn. The id `gone` matches nothing, so the first entry
// wins; `b` is found by id although it stands second; an empty list leaves only the game folder,
// even with `default` as the active id.
TEST_F(Instances, ActiveGameDirFallsBackToTheFirstInstanceThenTheGameFolder) {
    store({"gone", {{"a", "A", game("a")}, {"b", "B", game("b")}}});
    EXPECT_EQ(active_game_dir(&app), temp / "a");
    store({"b", {{"a", "A", game("a")}, {"b", "B", game("b")}}});
    EXPECT_EQ(active_game_dir(&app), temp / "b");
    store({"default", {}});
    EXPECT_EQ(active_game_dir(&app), game_dir());
}

// Without the app handle the lookup must still reach the file that `store` wrote. The launcher's
// data folder follows the active instance, as its `ruvo` subfolder.
TEST_F(Instances, WithoutAHandleTheFileLiesInTheDataFolder) {
    store({"b", {{"b", "B", game("b")}}});
    EXPECT_EQ(active_game_dir(), temp / "b");
    EXPECT_EQ(launcher_data_dir(), temp / "b" / "ruvo");
}

TEST_F(Instances, LoadingCarriesLegacyLauncherFoldersOver) {
    fs::create_directories(temp / "a" / "vosmarel");
    store({"a", {{"a", "A", game("a")}}});
    // The returned list does not matter here, only what loading does to the folders: `vosmarel`
    // inside the instance becomes `ruvo`.
    static_cast<void>(get_game_instances(app));
    EXPECT_TRUE(fs::is_directory(temp / "a" / "ruvo"));
    EXPECT_FALSE(fs::exists(temp / "a" / "vosmarel"));
}

// Mended: a file that does not parse is moved aside with its log line before anything writes.
TEST_F(Instances, UnparsableFileIsMovedAsideBeforeTheNextChangeWrites) {
    // Two kinds of damage count as unparsable: text that is not JSON at all, and valid JSON that
    // lacks the required `instances` key.
    for (const char* broken : {"{not json", R"({"active_id":"a"})"}) {
        fixture::write_file(instances_file(), broken);
        CaptureStderr();
        EXPECT_EQ(get_game_instances(app), default_instances_config()) << broken;
        EXPECT_NE(GetCapturedStderr().find("could not be read and was moved to"), std::string::npos);
        ASSERT_EQ(aside_copies().size(), 1u) << broken;
        // The copy must hold the exact bytes of the broken file, so that a player can still
        // recover the list by hand.
        EXPECT_EQ(test::TempDir::read(ruvo_data() / aside_copies()[0]), broken);
        // Clearing the copy lets the next round expect exactly one again.
        fs::remove(ruvo_data() / aside_copies()[0]);
    }
    auto added = add_game_instance(app, "New", game("new"));
    ASSERT_TRUE(added) << added.error();
    // The broken list contributes nothing: the count is the default entry plus the new one.
    EXPECT_EQ(stored().instances.size(), 2u);
}

// Mended: while the file cannot be read, no command writes over it.
TEST_F(Instances, UnreadableFileIsNeverWrittenOver) {
    make_unreadable();
    CaptureStderr();
    EXPECT_EQ(active_game_dir(&app), game_dir());
    // The four commands run while the file is an endless link, and their answers are collected
    // first so that one stderr capture covers them all.
    const Result<InstancesConfig> answers[] = {
        add_game_instance(app, "New", game("new")), remove_game_instance(app, "x"),
        rename_game_instance(app, "default", "Main"), set_active_game_instance(app, "default")};
    // The text is thrown away, but the call is needed to end the capture, because googletest
    // allows only one stderr capture at a time.
    GetCapturedStderr();
    for (const auto& answer : answers) {
        ASSERT_FALSE(answer);
        EXPECT_NE(answer.error().find("could not be read and was kept as it is"), std::string::npos) << answer.error();
    }
    EXPECT_TRUE(fs::is_symlink(instances_file()));
    EXPECT_TRUE(app.event_names().empty());
}

TEST_F(Instances, AddRefusesBlankNamesAndRelativePaths) {
    EXPECT_EQ(add_game_instance(app, " \t", game("x")).error(), "Name cannot be empty.");
    EXPECT_EQ(add_game_instance(app, "X", "games").error(), "Please choose an absolute folder path.");
    EXPECT_EQ(add_game_instance(app, "X", "  ").error(), "Please choose an absolute folder path.");
    // A first read writes the default list, so the missing file shows that name and path are
    // checked before the list is loaded.
    EXPECT_FALSE(fs::exists(instances_file()));
}

TEST_F(Instances, AddCreatesTheFolderAndStoresTrimmedTexts) {
    const fs::path folder = temp / "new" / "deeper";
    // The name ends in an ideographic space, U+3000, so trimming has to know more than ASCII
    // blanks. The folder's parent is missing too and must be created along with it.
    auto added = add_game_instance(app, "  Modded\u3000", "  " + folder.string() + " ");
    ASSERT_TRUE(added) << added.error();
    EXPECT_TRUE(fs::is_directory(folder / "ruvo"));
    EXPECT_TRUE(fs::is_directory(folder / "cloud-mods"));
    ASSERT_EQ(added->instances.size(), 2u);
    const auto& instance = added->instances[1];
    EXPECT_EQ(instance.name, "Modded");
    EXPECT_EQ(instance.path, folder.string());
    EXPECT_TRUE(instance.id.starts_with("inst-"));
    // Adding does not activate. The active id stays as it was, which is why no change event is
    // expected at the end.
    EXPECT_EQ(added->active_id, "default");
    EXPECT_EQ(stored(), *added);
    EXPECT_TRUE(app.event_names().empty());
}

// A free number is used as it is, so 99 stays 99. From 100 the search passes 100 and 101, both
// taken, and stops at 102. An empty list accepts even 0.
TEST(InstanceIds, CountUpPastTakenIds) {
    const InstancesConfig config{"default", {{"default", "d", "/d"}, {"inst-100", "a", "/a"}, {"inst-101", "b", "/b"}}};
    EXPECT_EQ(unique_instance_id(config, 99), "inst-99");
    EXPECT_EQ(unique_instance_id(config, 100), "inst-102");
    EXPECT_EQ(unique_instance_id(config, 101), "inst-102");
    EXPECT_EQ(unique_instance_id({}, 0), "inst-0");
}

// Mended: an add in a millisecond whose id is taken gets the next free one.
TEST_F(Instances, AddNeverRepeatsAnId) {
    const auto now = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    std::chrono::system_clock::now().time_since_epoch())
                                                    .count());
    InstancesConfig crowded = default_instances_config();
    // These entries take the ids from now to now + 4999. An add whose clock reading falls within
    // that window finds its id taken and counts up to now + 5000, the first free one.
    for (std::uint64_t ms = now; ms < now + 5000; ++ms) crowded.instances.push_back({fmt::format("inst-{}", ms), "o", "/o"});
    store(crowded);
    auto added = add_game_instance(app, "New", game("new"));
    ASSERT_TRUE(added) << added.error();
    EXPECT_EQ(added->instances.back().id, fmt::format("inst-{}", now + 5000));
}

TEST_F(Instances, RemoveRefusesTheDefaultBeforeReadingAnything) {
    fixture::write_file(instances_file(), "{broken");
    EXPECT_EQ(remove_game_instance(app, "default").error(), "The default .minecraft directory cannot be removed.");
    // The broken file would have been moved aside had it been loaded, so its unchanged text shows
    // that the refusal came first.
    EXPECT_EQ(test::TempDir::read(instances_file()), "{broken");
}

// With one entry left, even an unknown id gets the message about the last directory, so the count
// is checked before the lookup. The lookup then goes by exact id: `B` is the name of the second
// entry, whose id is `b`.
TEST_F(Instances, RemoveKeepsOneAndFindsByExactId) {
    store({"a", {{"a", "A", game("a")}}});
    EXPECT_EQ(remove_game_instance(app, "nobody").error(), "At least one game directory must remain.");
    store({"a", {{"a", "A", game("a")}, {"b", "B", game("b")}}});
    EXPECT_EQ(remove_game_instance(app, "B").error(), "Game directory not found.");
    EXPECT_TRUE(app.event_names().empty());
}

// `default` stands last on purpose. Taking the first remaining entry would activate `a`, so this
// tells the preference for `default` from the plain fallback.
TEST_F(Instances, RemovingTheActiveOneActivatesDefaultWhereverItStands) {
    store({"b", {{"a", "A", game("a")}, {"b", "B", game("b")}, {"default", ".minecraft", game("mc")}}});
    auto removed = remove_game_instance(app, "b");
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_EQ(removed->active_id, "default");
    EXPECT_EQ(removed->instances.size(), 2u);
    EXPECT_EQ(app.event_names(), std::vector<std::string>{"game-instance:changed"});
    // The event carries no data; a listener has to ask for the new list or folder itself.
    EXPECT_EQ(app.events().at(0).payload_json, "null");
    EXPECT_EQ(stored(), *removed);
}

TEST_F(Instances, RemovingTheActiveOneWithoutDefaultActivatesTheFirst) {
    store({"b", {{"a", "A", game("a")}, {"b", "B", game("b")}}});
    // Removing the active `b` leaves `a` as the first entry and activates it, with one event. The
    // list is then stored afresh, and removing the inactive `a` keeps `b` active without a further
    // event.
    EXPECT_EQ(remove_game_instance(app, "b")->active_id, "a");
    store({"b", {{"a", "A", game("a")}, {"b", "B", game("b")}}});
    auto removed = remove_game_instance(app, "a");
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->active_id, "b");
    EXPECT_EQ(app.event_names().size(), 1u);  // only the first removal changed the active one
}

TEST_F(Instances, RenameTrimsAndWorksForTheDefaultToo) {
    EXPECT_EQ(rename_game_instance(app, "default", "  ").error(), "Name cannot be empty.");
    EXPECT_EQ(rename_game_instance(app, "nobody", "X").error(), "Game directory not found.");
    // No list has been stored, so the entry being renamed comes from the default list, and the
    // command saves that list with the new name. The active folder stays the same, so no event
    // follows.
    auto renamed = rename_game_instance(app, "default", " Main ");
    ASSERT_TRUE(renamed) << renamed.error();
    EXPECT_EQ(renamed->instances.at(0).name, "Main");
    EXPECT_EQ(stored(), *renamed);
    EXPECT_TRUE(app.event_names().empty());
}

TEST_F(Instances, SetActiveSavesAndAnnouncesEveryTime) {
    store({"default", {{"default", ".minecraft", game("mc")}, {"b", "B", game("b")}}});
    // The id is compared exactly, so the name `B` finds nothing, and a refused switch must not
    // announce a change.
    EXPECT_EQ(set_active_game_instance(app, "B").error(), "Game directory not found.");
    EXPECT_TRUE(app.event_names().empty());
    ASSERT_TRUE(set_active_game_instance(app, "b"));
    EXPECT_EQ(active_game_dir(&app), temp / "b");
    // Choosing the instance that is already active still succeeds and sends a second event, so
    // listeners must tolerate an event without a real change.
    ASSERT_TRUE(set_active_game_instance(app, "b"));
    EXPECT_EQ(app.event_names(), (std::vector<std::string>{"game-instance:changed", "game-instance:changed"}));
}

TEST_F(Instances, SaveFailsWithTheSystemsText) {
    fs::create_directories(app_data);
    // A regular file takes the place of the data folder, so instances.json cannot be created
    // beneath it and the save has to report the system's error.
    fixture::write_file(ruvo_data(), "a file where the folder belongs");
    auto saved = save_instances_config(&app, default_instances_config());
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.error().find("(os error"), std::string::npos) << saved.error();
}

}  // namespace
}  // namespace ruvo::settings
