/*
 * Checks how the modpack store is loaded from modpacks.json, brought up to date and protected when
 * it cannot be read. Each test puts a text in a temporary data folder, calls list_modpacks or
 * sync_implicit_default_modpack, then compares both the returned store and the file left on disk.
 * The file's inode serves as the sign of a write, so needless rewrites are caught even when the
 * text would be the same. Unreadable content must end up beside the file or stay in it, and is
 * never lost.
 */
#include "mods/mods_store.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/frozen_folder.hpp"
#include "mods/default_modpacks.hpp"
#include "support/recording_app_handle.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::mods {
namespace {

// A success gives an empty string, so comparing with an expected message fails plainly instead of
// reading an error that is not there.
template <class T>
std::string error_of(const Result<T>& result) {
    return result ? std::string() : result.error();
}

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Keeps the store's order, so the comparison covers positions too and a failure prints short ids
// before the full records.
std::vector<std::string> ids_of(const ModsStore& store) {
    std::vector<std::string> ids;
    for (const Modpack& m : store.modpacks) ids.push_back(m.id);
    return ids;
}

// Returns a copy. An unknown id gives an empty Modpack, which then shows up as a mismatch in the
// comparison.
Modpack default_named(std::string_view id) {
    for (Modpack& m : build_default_modpacks().modpacks) {
        if (m.id == id) return m;
    }
    return {};
}

// The app handle's folder and the file helpers share temp / "data", so what a test writes here is
// what the store code loads.
class ModsStoreFile : public test::TempDirTest {
protected:
    test::RecordingAppHandle app{temp / "data"};
    fs::path file() const { return temp / "data" / "modpacks.json"; }
    void write(std::string_view text) const { temp.write("data/modpacks.json", text); }
    std::string read() const { return test::TempDir::read(file()); }
    // Gives 0 when the file is missing. The tests rely on a store write replacing the file with a
    // new one, since writing in place would keep the number.
    ino_t inode() const {
        struct stat st {};
        return ::stat(file().c_str(), &st) == 0 ? st.st_ino : 0;
    }
    void write_store(const ModsStore& store) const { write(mods_store_file_text(store)); }
    // Names of the copies set aside for unreadable content, recognised by their prefix because the
    // rest of the name varies.
    std::vector<std::string> asides() const {
        std::vector<std::string> names;
        for (const auto& name : test::names_in(temp / "data")) {
            if (name.starts_with("modpacks.corrupt-")) names.push_back(name);
        }
        return names;
    }
};

TEST_F(ModsStoreFile, AMissingFileGetsTheDefaultStoreAndACurrentOneIsNotWrittenAgain) {
    auto store = list_modpacks(app);
    ASSERT_TRUE(store) << store.error();
    EXPECT_EQ(*store, build_default_modpacks());
    EXPECT_EQ(read(), mods_store_file_text(build_default_modpacks()));
    // The second call finds an up-to-date file and must leave it alone, so the number taken here
    // has to stay.
    const ino_t before = inode();
    EXPECT_EQ(list_modpacks(app).value_or(ModsStore{}), *store);
    EXPECT_EQ(inode(), before);
}

TEST_F(ModsStoreFile, MigratesOldStoresAndWritesOnlyWhenSomethingChanged) {
    const ModsStore defaults = build_default_modpacks();
    // Builds an old store text by cutting the flag out of a current one. The 16 characters
    // replaced are "default-vulcan" with its two quotes. The search includes the comma and the
    // two-space indent of the next key, so it finds the active id and not the modpack's own id,
    // which sits deeper. The tail from the flag's comma on is dropped and the closing brace put
    // back.
    const auto without_flag = [&](std::string_view active) {
        std::string text = mods_store_file_text(defaults);
        text.replace(text.find("\"default-vulcan\",\n  \"modpack"), 16, "\"" + std::string(active) + "\"");
        return text.substr(0, text.find(",\n  \"modpack_explicitly_selected\"")) + "\n}";
    };
    ModsStore edited_note = defaults;
    edited_note.modpacks[1].auto_default->note = "old";
    ModsStore fabric_vanilla = defaults;
    fabric_vanilla.modpacks[3].loader = ModLoader::fabric;
    // Leaves out positions 2 and 3. To equal the defaults again, the migration must put both back
    // before the last entry, not after it.
    ModsStore three = defaults;
    three.modpacks = {defaults.modpacks[0], defaults.modpacks[1], defaults.modpacks[4]};
    // This is an expected result, not an input. It is completed below and compared at the end of
    // the test.
    ModsStore no_custom = defaults;
    no_custom.modpacks = {defaults.modpacks[0], defaults.modpacks[1]};
    // A missing sodium entry is not brought back, so this store counts as current and its file
    // stays untouched.
    ModsStore no_sodium = defaults;
    no_sodium.modpacks.erase(no_sodium.modpacks.begin());
    ModsStore no_range = defaults;
    no_range.modpacks[1].auto_default.reset();
    // With no flag in the file, an active sodium default is taken as the user's choice and the
    // flag becomes true. An active vulcan default leaves it false.
    ModsStore explicit_sodium = defaults;
    explicit_sodium.active_modpack_id = "default-sodium";
    explicit_sodium.modpack_explicitly_selected = true;

    struct Case {
        std::string name;
        std::string text;
        ModsStore expected;
        bool rewritten;
    } cases[] = {
        {"flag missing, sodium active", without_flag("default-sodium"), explicit_sodium, true},
        {"flag missing, vulcan active", without_flag("default-vulcan"), defaults, true},
        {"edited note", mods_store_file_text(edited_note), defaults, true},
        {"vanilla on fabric", mods_store_file_text(fabric_vanilla), defaults, true},
        {"three defaults", mods_store_file_text(three), defaults, true},
        {"no range", mods_store_file_text(no_range), defaults, true},
        {"current", mods_store_file_text(defaults), defaults, false},
        {"no sodium", mods_store_file_text(no_sodium), no_sodium, false},
    };
    // The two added defaults go to the end when there is no custom entry to stand before, and the
    // custom entry itself is not added.
    no_custom.modpacks.push_back(default_named("default-neoforge"));
    no_custom.modpacks.push_back(default_named("default-vanilla"));

    for (const Case& c : cases) {
        write(c.text);
        // Taken after the test's own write, so only a write by list_modpacks can change it.
        const ino_t before = inode();
        auto store = list_modpacks(app);
        ASSERT_TRUE(store) << c.name << ": " << store.error();
        EXPECT_EQ(ids_of(*store), ids_of(c.expected)) << c.name;
        EXPECT_EQ(*store, c.expected) << c.name;
        EXPECT_EQ(inode() != before, c.rewritten) << c.name;
        // An untouched file must keep its exact text, and a rewritten one must hold the full
        // current form.
        EXPECT_EQ(read(), c.rewritten ? mods_store_file_text(c.expected) : c.text) << c.name;
    }

    ModsStore only_two = defaults;
    only_two.modpacks = {defaults.modpacks[0], defaults.modpacks[1]};
    write_store(only_two);
    EXPECT_EQ(list_modpacks(app).value_or(ModsStore{}), no_custom);
}

// The array's third element is an explicit false, yet the flag comes back true as for an object
// without the key. The file is then rewritten in object form.
TEST_F(ModsStoreFile, TheArrayFormCountsAsLackingTheFlag) {
    const ModsStore defaults = build_default_modpacks();
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    array.push_back(json::to_json_value(defaults.modpacks));
    array.push_back("default-sodium");
    array.push_back(false);
    write(array.dump());
    auto store = list_modpacks(app);
    ASSERT_TRUE(store) << store.error();
    EXPECT_TRUE(store->modpack_explicitly_selected);
    EXPECT_EQ(read(), mods_store_file_text(*store));
}

TEST_F(ModsStoreFile, AnUnknownKeySurvivesUntilTheNextWrite) {
    std::string text = mods_store_file_text(build_default_modpacks());
    // Position 1 is just behind the opening brace. The key survives because the decision to write
    // rests on the records and not on a comparison of texts.
    text.insert(1, "\n  \"later\": 1,");
    write(text);
    ASSERT_TRUE(list_modpacks(app));
    EXPECT_EQ(read(), text);
}

// The texts are an empty file, a byte order mark before good JSON, a second value after the first,
// and valid JSON whose modpack lacks its name and base. All four count as unreadable.
TEST_F(ModsStoreFile, AnUnparsableFileIsSetAsideBeforeTheDefaultsReplaceIt) {
    for (std::string_view text : {std::string_view(""), std::string_view("\xEF\xBB\xBF{\"modpacks\":[],\"active_modpack_id\":\"a\"}"),
                                  std::string_view("{\"modpacks\":[],\"active_modpack_id\":\"a\"} {}"),
                                  std::string_view("{\"modpacks\":[{\"id\":\"a\"}],\"active_modpack_id\":\"a\"}")}) {
        write(text);
        // The capture ends before the first assertion, so a failing one cannot leave stderr
        // redirected.
        CaptureStderr();
        auto store = list_modpacks(app);
        const std::string printed = GetCapturedStderr();
        ASSERT_TRUE(store) << store.error();
        EXPECT_EQ(*store, build_default_modpacks());
        EXPECT_EQ(read(), mods_store_file_text(build_default_modpacks()));
        const auto aside = asides();
        ASSERT_EQ(aside.size(), 1u) << text;
        EXPECT_EQ(test::TempDir::read(temp / "data" / aside[0]), text);
        EXPECT_EQ(printed, "[RUVO] " + file().string() + " could not be read and was moved to " +
                               (temp / "data" / aside[0]).string() + "\n");
        // Clears the copy so that the next text again finds exactly one.
        fs::remove(temp / "data" / aside[0]);
    }
}

// A stray 0xFF byte is an error of its own: nothing is set aside and no defaults are written,
// unlike text that decodes but does not parse.
TEST_F(ModsStoreFile, AFileThatIsNotUtf8FailsAndStaysAsItIs) {
    const std::string text = "{\"modpacks\":[],\"active_modpack_id\":\"\xFF\"}";
    write(text);
    const ino_t before = inode();
    EXPECT_EQ(error_of(list_modpacks(app)), "stream did not contain valid UTF-8");
    EXPECT_EQ(read(), text);
    EXPECT_EQ(inode(), before);
    EXPECT_TRUE(asides().empty());
}

TEST_F(ModsStoreFile, AnUnparsableFileThatCannotBeSetAsideIsNeverWrittenOver) {
    write("{broken");
    // With the folder frozen the file cannot be renamed, so the set-aside step fails. The defaults
    // must then not be written either, as the file holds the only copy.
    test::FrozenFolder frozen(temp / "data");
    if (!frozen.frozen()) GTEST_SKIP() << "this file system cannot freeze a folder";
    CaptureStderr();
    EXPECT_EQ(error_of(list_modpacks(app)),
              file().string() + " could not be read nor moved aside, so it is left as it is and not written over.");
    GetCapturedStderr();
    EXPECT_EQ(read(), "{broken");
}

// Version 1.21.1 selects the vulcan default and 1.20.4 the sodium one, as long as the flag is
// false. The switch is saved, which the list_modpacks call in between confirms.
TEST_F(ModsStoreFile, TheImplicitDefaultFollowsTheVersionUntilAModpackIsChosen) {
    ModsStore store = build_default_modpacks();
    store.active_modpack_id = "default-sodium";
    write_store(store);
    EXPECT_EQ(sync_implicit_default_modpack(app, "1.21.1").value_or(ModsStore{}).active_modpack_id, "default-vulcan");
    EXPECT_EQ(list_modpacks(app)->active_modpack_id, "default-vulcan");
    EXPECT_EQ(sync_implicit_default_modpack(app, "1.20.4").value_or(ModsStore{}).active_modpack_id, "default-sodium");

    // Syncing again for the same version changes nothing and so must not write.
    const ino_t before = inode();
    EXPECT_EQ(sync_implicit_default_modpack(app, "1.20.4").value_or(ModsStore{}).active_modpack_id, "default-sodium");
    EXPECT_EQ(inode(), before);

    // Once the flag is true, 1.21.1 no longer moves the active id to vulcan.
    store.active_modpack_id = "default-custom";
    store.modpack_explicitly_selected = true;
    write_store(store);
    EXPECT_EQ(sync_implicit_default_modpack(app, "1.21.1").value_or(ModsStore{}), store);
    EXPECT_EQ(read(), mods_store_file_text(store));

    // The flag is false again but the sodium entry is gone. The active id stays on default-custom
    // and is not moved to an entry the store does not hold.
    store.modpack_explicitly_selected = false;
    store.modpacks.erase(store.modpacks.begin());
    write_store(store);
    EXPECT_EQ(sync_implicit_default_modpack(app, "1.19").value_or(ModsStore{}), store);
}

}  // namespace
}  // namespace ruvo::mods
