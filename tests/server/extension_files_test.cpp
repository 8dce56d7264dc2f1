// Content actions, the commit's undo and the local import, on a real server folder.

#include <gtest/gtest.h>

#include "extension_fixture.hpp"
#include "server/extensions/content_actions.hpp"
#include "server/extensions/extension_import.hpp"
#include "server/extensions/extension_rules.hpp"
#include "server/extensions/install_files.hpp"
#include "server_state_reads.hpp"
#include "support/result_text.hpp"

namespace ruvo::server {
namespace {

namespace fs = std::filesystem;

class ExtensionActions : public test::ExtensionTest {
protected:
    // Mind the order: here the world comes last and defaults to none, while apply_extension_action
    // takes it before the action.
    Result<void> act(std::string_view id, std::string_view action, std::optional<std::string> world = std::nullopt) {
        return apply_extension_action(state, dir, id, world, action);
    }
};

TEST_F(ExtensionActions, FollowTheTableOfRecordStates) {
    struct Case {
        std::string name;
        bool enabled;
        std::string path;  // the record's and the file's
        std::string action;
        std::string error;            // empty: success
        std::string path_after;       // empty: record gone
        bool in_holding = false;      // the file went to removed-content
    };
    const std::string plain = "plugins/a.jar", disabled = "plugins/a.jar.disabled";
    // The rows without the suffix are disabled records whose path lacks .disabled: enable has no
    // suffix to strip and is refused, disable leaves the file where it is, and remove works as
    // usual. Action words are matched with case, so Enable is unknown.
    const std::vector<Case> cases{
        {"enable an enabled one", true, plain, "enable", "", plain},
        {"disable an enabled one", true, plain, "disable", "", disabled},
        {"remove an enabled one", true, plain, "remove", "", "", true},
        {"enable a disabled one", false, disabled, "enable", "", plain},
        {"disable a disabled one", false, disabled, "disable", "", disabled},
        {"remove a disabled one", false, disabled, "remove", "", "", true},
        {"enable without the suffix", false, plain, "enable", std::string(invalid_disabled_path_text), plain},
        {"disable without the suffix", false, plain, "disable", "", plain},
        {"remove without the suffix", false, plain, "remove", "", "", true},
        {"another word", true, plain, "Enable", std::string(unknown_action_text), plain},
    };
    for (const auto& c : cases) {
        // The cases share one server folder, so both places are emptied first: a leftover a.jar
        // could block an enable, and an earlier removal would be counted as this one's.
        fs::remove_all(dir / "plugins");
        fs::remove_all(dir / removed_content_folder);
        auto record = installed("AAAA0001", c.path, plugin_bytes("a"));
        record.enabled = c.enabled;
        write_records({record});
        const auto result = act("AAAA0001", c.action);
        EXPECT_EQ(result ? std::string() : result.error(), c.error) << c.name;
        const auto after = records();
        if (c.path_after.empty()) {
            EXPECT_TRUE(after.empty()) << c.name;
        } else {
            ASSERT_EQ(after.size(), 1U) << c.name;
            EXPECT_EQ(after[0].path, c.path_after) << c.name;
            EXPECT_TRUE(fs::exists(dir / c.path_after)) << c.name;
        }
        const auto kept = fs::exists(dir / removed_content_folder) ? test::names_in(dir / removed_content_folder)
                                                                    : std::vector<std::string>{};
        EXPECT_EQ(kept.size(), c.in_holding ? 1U : 0U) << c.name;
        if (c.in_holding && !kept.empty()) {
            // The holding name is 12 characters, a hyphen and the old file name, so a.jar (5)
            // becomes 18 characters long; a disabled file keeps its .disabled suffix there.
            EXPECT_EQ(kept[0].size(), 13 + fs::path(c.path).filename().string().size()) << kept[0];
            EXPECT_TRUE(kept[0].ends_with("-" + fs::path(c.path).filename().string())) << kept[0];
        }
    }
}

// Four records: a plugin needed by another plugin and by a datapack, that datapack, and a second
// datapack that shares the first plugin's project id. Without a world, LIB00001 means the plugin.
TEST_F(ExtensionActions, GuardDependantsEditedFilesAndTakenNames) {
    auto lib = installed("LIB00001", "plugins/lib.jar", plugin_bytes("lib"));
    auto user = installed("USER0001", "plugins/user.jar", plugin_bytes("user"));
    user.requires_ = {"LIB00001"};
    auto pack = installed("PACK0001", "world/datapacks/p.zip", "pack", "datapack");
    pack.world = "world";
    pack.requires_ = {"LIB00001"};
    auto world_lib = installed("LIB00001", "world/datapacks/lib.zip", "world's own", "datapack");
    world_lib.world = "world";
    write_records({lib, user, pack, world_lib});
    const std::string blocked(still_required_text);
    EXPECT_EQ(test::error_of(act("LIB00001", "disable")), blocked);
    EXPECT_EQ(test::error_of(act("LIB00001", "remove")), blocked);
    EXPECT_EQ(test::error_of(act("USER0001", "enable", "world")), std::string(not_installed_text)) << "plugins have no world";
    // The record is looked up before the action word is judged: both are wrong here, and the
    // missing record is what gets reported.
    EXPECT_EQ(test::error_of(act("NONE0001", "Enable")), std::string(not_installed_text));

    // Order matters from here: USER0001 has to be disabled before its dependency can be, and
    // cannot come back while that dependency is off.
    ASSERT_EQ(test::error_of(act("USER0001", "disable")), "(success)");
    ASSERT_EQ(test::error_of(act("LIB00001", "disable")), "(success)") << "a disabled dependant and a datapack do not count";
    EXPECT_EQ(test::error_of(act("USER0001", "enable")), std::string(missing_dependency_text));
    EXPECT_TRUE(fs::exists(dir / "plugins/user.jar.disabled")) << "the file is back under its disabled name";

    // The record's file is user.jar.disabled, so a user.jar put beside it does not stand in the
    // way of the removal.
    temp.write("server/plugins/user.jar", "a copy the owner placed");
    EXPECT_EQ(test::error_of(act("USER0001", "remove")), "(success)");
    EXPECT_EQ(test::error_of(act("LIB00001", "enable")), "(success)");
    // The file no longer matches what was installed, so all three actions refuse to touch it and
    // the tree stays as it was.
    temp.write("server/plugins/lib.jar", "edited by hand");
    const auto before = tree();
    for (const auto action : {"enable", "disable", "remove"}) {
        EXPECT_EQ(test::error_of(act("LIB00001", action)), std::string(content_modified_text)) << action;
    }
    EXPECT_EQ(tree(), before);
    EXPECT_FALSE(state_reads::is_busy(state));
}

TEST_F(ExtensionActions, ATakenTargetNameChangesNothing) {
    auto record = installed("AAAA0001", "plugins/a.jar.disabled", plugin_bytes("a"));
    record.enabled = false;
    write_records({record});
    // Enabling would rename a.jar.disabled to a.jar; the name is in use, so the action refuses
    // instead of overwriting the owner's file.
    temp.write("server/plugins/a.jar", "a copy the owner placed");
    const auto before = tree();
    EXPECT_EQ(test::error_of(act("AAAA0001", "enable")), std::string(target_taken_text));
    EXPECT_EQ(tree(), before);
}

TEST_F(ExtensionActions, RemovingARecordWhoseFileIsGoneDropsIt) {
    auto record = installed("local-0a1b", "plugins/local-0a1b.jar", plugin_bytes("mine"));
    record.local = true;
    write_records({record});
    // With no file left there is nothing to disable, but remove still has to work, as the record
    // could not be got rid of otherwise.
    fs::remove(dir / "plugins/local-0a1b.jar");
    EXPECT_FALSE(act("local-0a1b", "disable"));
    EXPECT_EQ(test::error_of(act("local-0a1b", "remove")), "(success)");
    EXPECT_TRUE(records().empty());
}

// Two projects go from v1 to v2 and a third is new. The commit is run once with a store that
// cannot be written and once with a good one, from the same entries.
TEST_F(ExtensionActions, TheCommitPutsEverythingBackWhenTheStoreCannotBeWritten) {
    const auto old_a = installed("AAAA0001", "plugins/ruvo-AAAA0001-v1.jar", plugin_bytes("a1"));
    const auto old_b = installed("BBBB0002", "plugins/ruvo-BBBB0002-v1.jar", plugin_bytes("b1"));
    const auto before_records = std::vector<Extension>{old_a, old_b};
    write_records(before_records);
    const auto stage = temp / "server/.ruvo-stage-test";
    fs::create_directories(stage);
    std::vector<NewExtensionFile> entries;
    // Called before both commits, because the failed one leaves the stage empty. The bytes must be
    // those given to installed() below, plugin_bytes of the project id, so that record and staged
    // file belong together.
    const auto stage_new_files = [&] {
        for (const auto& entry : entries) temp.write("server/.ruvo-stage-test/" + entry.staged_name, plugin_bytes(entry.record.project_id));
    };
    for (const auto id : {"AAAA0001", "BBBB0002", "CCCC0003"}) {
        const std::string name = std::string("ruvo-") + id + "-v2.jar";
        auto record = installed(id, "plugins/" + name, plugin_bytes(id));
        // installed() also puts the file at its final path; it is taken away again because the
        // commit has to bring it there from the stage.
        fs::remove(dir / record.path);
        entries.push_back({record, name});
    }
    stage_new_files();
    const std::string store = test::TempDir::read(dir / "ruvo-extensions.json");
    fs::remove(dir / "ruvo-extensions.json");
    fs::create_directory(dir / "ruvo-extensions.json");  // a folder where the store goes
    const auto outside_stage = [&] {
        auto entries_now = tree();
        std::erase_if(entries_now, [](const auto& entry) { return entry.first.starts_with(".ruvo-stage-"); });
        return entries_now;
    };
    const auto before = outside_stage();
    EXPECT_FALSE(install_extension_file(state, dir, before_records, entries, std::nullopt, stage));
    EXPECT_EQ(outside_stage(), before) << "the old files are back and the new ones gone";
    EXPECT_TRUE(test::names_in(stage).empty());
    EXPECT_TRUE(state_reads::console_lines(state).empty());

    stage_new_files();
    fs::remove(dir / "ruvo-extensions.json");
    temp.write("server/ruvo-extensions.json", store);
    ASSERT_EQ(test::error_of(install_extension_file(state, dir, before_records, entries, std::nullopt, stage)), "(success)");
    // The replaced v1 files of AAAA0001 and BBBB0002 are set aside in the stage; CCCC0003 had no
    // old file, so there is no old-2.
    EXPECT_EQ(test::names_in(stage), (std::vector<std::string>{"old-0", "old-1"}));
    EXPECT_EQ(records().size(), 3U);
    EXPECT_EQ(state_reads::console_lines(state).back(),
              "Installed 3 project(s), including required dependencies. Start the server to load them.");
}

class ExtensionImport : public test::ExtensionTest {
protected:
    Result<void> import(std::string_view kind, const fs::path& source) {
        return import_custom_extension(state, dir, kind, source);
    }
};

TEST_F(ExtensionImport, AddsOneLocalRecordAndRefusesTheSameBytesAgain) {
    const auto source = temp.write("mine/My Plugin.jar", plugin_bytes("mine"));
    ASSERT_EQ(test::error_of(import("plugin", source)), "(success)");
    const auto before = tree();
    EXPECT_EQ(test::error_of(import("plugin", source)), std::string(already_installed_text));
    EXPECT_EQ(tree(), before);
    const auto list = records();
    ASSERT_EQ(list.size(), 1U);
    const auto& record = list[0];
    EXPECT_TRUE(record.local);
    EXPECT_EQ(record.version_id, "local");
    EXPECT_EQ(record.title, "My Plugin");
    EXPECT_EQ(record.game_versions, std::vector<std::string>{"1.21.1"});
    EXPECT_TRUE(record.requires_.empty());
    // The id is "local-", 6 characters, followed by 64 more, 70 in all, and it names the stored
    // file too.
    EXPECT_EQ(record.project_id.size(), 6U + 64U);
    EXPECT_EQ(record.path, "plugins/" + record.project_id + ".jar");
    EXPECT_EQ(test::TempDir::read(dir / record.path), plugin_bytes("mine"));
    EXPECT_FALSE(state_reads::is_busy(state));

    const auto pack = temp.write("mine/archive.tar.zip", zip_bytes({{"pack.mcmeta", "{}"}}));
    ASSERT_EQ(test::error_of(import("datapack", pack)), "(success)");
    // Changing level-name makes other the current world. The pack is the same, but duplicates are
    // looked for within a world, so it is added a second time.
    temp.write("server/server.properties", "level-name=other\n");
    ASSERT_EQ(test::error_of(import("datapack", pack)), "(success)") << "another world is another scope";
    const auto packs = records();
    ASSERT_EQ(packs.size(), 3U);
    EXPECT_EQ(packs[1].title, "archive.tar");
    EXPECT_EQ(packs[1].world, "world");
    EXPECT_EQ(packs[2].world, "other");
    EXPECT_TRUE(packs[2].path.starts_with("other/datapacks/local-") && packs[2].path.ends_with(".zip")) << packs[2].path;
}

TEST_F(ExtensionImport, RefusesWhatIsNoRegularArchiveOrTooLarge) {
    const auto plugin = temp.write("mine/plugin.jar", plugin_bytes("mine"));
    // The link points at a good plugin, so being a link is the reason for its refusal.
    fs::create_symlink(plugin, temp / "mine/link.jar");
    fs::create_directories(temp / "mine/folder.jar");
    const auto text = temp.write("mine/notes.jar", "text");
    const std::string regular(choose_regular_file_text);
    // 128 MiB with the metadata at its start and a hole after it: the archive's directory
    // cannot be found, which shows the size limit let it through.
    const auto sparse = temp.write("mine/sparse.jar", plugin_bytes("sparse"));
    fs::resize_file(sparse, 134217728);
    const auto over = temp.write("mine/over.jar", plugin_bytes("over"));
    // The limit is 128 * 1024 * 1024 = 134217728 bytes and this is one more. The hole breaks this
    // archive as it does the sparse one, yet the size error is reported, so the size is judged
    // before the content.
    fs::resize_file(over, 134217729);
    struct Case {
        std::string kind;
        fs::path source;
        std::string error;
    };
    // The last row offers the valid plugin.jar as a mod, so the kind is what fails there, not the
    // file.
    const std::vector<Case> cases{
        {"plugin", temp / "mine/link.jar", regular},
        {"plugin", temp / "mine/folder.jar", regular},
        {"plugin", temp / "mine/absent.jar", "No such file or directory (os error 2)"},
        {"plugin", text, "Content is not a valid ZIP/JAR."},
        {"plugin", sparse, "Content is not a valid ZIP/JAR."},
        {"plugin", over, "File exceeds its size limit."},
        {"mod", plugin, "Choose server software that supports this content type first."},
    };
    const auto before = tree();
    for (const auto& c : cases) EXPECT_EQ(test::error_of(import(c.kind, c.source)), c.error) << c.source;
    // Compared after all the refusals: none may leave a staged file or a record in the server
    // folder.
    EXPECT_EQ(tree(), before);
}

TEST_F(ExtensionImport, AnExactLimitArchiveIsImported) {
    // A whole archive at exactly the limit, unlike the sparse one above, so the import can run to
    // its end and show that the limit is inclusive.
    const auto big = temp.write("mine/big.jar", test::stored_plugin_of_size("big", 134217728));
    ASSERT_EQ(test::error_of(import("plugin", big)), "(success)");
    EXPECT_EQ(fs::file_size(dir / records()[0].path), 134217728U);
}

TEST(ImportedTitle, IsTheStemCutTo120Characters) {
    EXPECT_EQ(imported_title("/x/My Plugin.jar"), "My Plugin");
    EXPECT_EQ(imported_title("/x/archive.tar.zip"), "archive.tar");
    EXPECT_EQ(imported_title("/x/.hidden"), ".hidden");
    // There is no file name here, and the next one is not valid UTF-8; both fall back to the fixed
    // title.
    EXPECT_EQ(imported_title("/x/"), "Custom content");
    EXPECT_EQ(imported_title("/x/\xff\xfe.jar"), "Custom content");
    std::string long_name;
    for (int i = 0; i < 130; ++i) long_name += "\xc3\xa9";
    // The cut counts characters, not bytes: the letter takes 2 bytes, so 130 of them make 260
    // bytes and the first 120 make 240.
    EXPECT_EQ(imported_title("/x/" + long_name + ".jar"), long_name.substr(0, 240));
}

}  // namespace
}  // namespace ruvo::server
