/*
 * Exercises the undo journal for crash fixes on real files in a temporary folder. Saving and
 * loading are tested first on their own, then through append, which reads the journal, adds an
 * entry at the front and writes it back. The cases cover what append relies on: a missing or
 * unreadable journal must not block it, ids must stay unique, and the list must stay short.
 */
#include "crash/undo_store.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"

namespace ruvo::crash {
namespace {

using UndoStore = test::TempDirTest;

// Fills each kind of change once: a setting from 4 to 6, a mod with a state before and null after,
// and a switched modpack. The fixed id lets the append test provoke collisions.
CrashFixUndoEntry sample_entry() {
    CrashFixUndoEntry entry;
    entry.id = "fix-1700000000";
    entry.applied_at = "1700000000";
    entry.summary = "Set memory to 6 GB; Removed mod sodium";
    entry.patch.settings = {{"ram_gb", 4, 6}};
    entry.patch.modpack_id = "fabric-1.21";
    entry.patch.mods = {{"sodium", nlohmann::ordered_json{{"slug", "sodium"}}, nullptr}};
    entry.patch.active_modpack = FieldChange{"active_modpack_id", "a", "b"};
    entry.destructive_ops = {"Removed mod sodium"};
    return entry;
}

TEST_F(UndoStore, AnEmptyJournalIsWrittenWholeIntoANewFolder) {
    // Neither game nor game/ruvo exists yet, so saving has to create both levels. The expected
    // text pins two-space indentation and no final line end.
    ASSERT_TRUE(save_crash_fix_undo_store(temp / "game/ruvo", {}));
    EXPECT_EQ(test::TempDir::read(temp / "game/ruvo/crash_fix_undo_v2.json"), "{\n  \"entries\": []\n}");
}

TEST_F(UndoStore, EntriesKeepTheirKeyOrderAndReadBack) {
    const CrashFixUndoStore store{{sample_entry()}};
    ASSERT_TRUE(save_crash_fix_undo_store(temp.path(), store));
    const std::string text = test::TempDir::read(temp / "crash_fix_undo_v2.json");
    // Positions in the raw text are compared because the parsed store below cannot show the order
    // of keys.
    EXPECT_LT(text.find("\"id\""), text.find("\"applied_at\""));
    EXPECT_LT(text.find("\"patch\""), text.find("\"destructive_ops\""));
    // An unset field is written as null, not left out.
    EXPECT_NE(text.find("\"game_instance\": null"), std::string::npos);
    EXPECT_EQ(json::read_text<CrashFixUndoStore>(text), store);
}

TEST_F(UndoStore, AFailedWriteGivesTheSystemsText) {
    // A plain file in the folder's place makes the write fail for every user, root included, which
    // permission bits would not.
    temp.write("ruvo", "a file where the folder should be");
    const auto saved = save_crash_fix_undo_store(temp / "ruvo", {});
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.error().find("(os error"), std::string::npos) << saved.error();
}


TEST_F(UndoStore, AMissingJournalReadsEmptyAndTheLegacyFileGoes) {
    temp.write("crash_fix_undo.json", "{}");
    // Loading has a side effect: it deletes the legacy file even though no current journal exists.
    EXPECT_TRUE(load_crash_fix_undo_store(temp.path()).entries.empty());
    EXPECT_FALSE(std::filesystem::exists(temp / "crash_fix_undo.json"));
}

TEST_F(UndoStore, AnUnreadableJournalIsMovedAsideBeforeTheNextAppend) {
    // The only entry lacks destructive_ops: the whole journal is unreadable.
    temp.write("crash_fix_undo_v2.json",
               R"({"entries":[{"id":"fix-1","applied_at":"1","summary":"s","patch":{"settings":[],)"
               R"("modpack_id":"","modpack_fields":[],"mods":[],"overrides":[]}}]})");
    ASSERT_TRUE(append_crash_fix_undo_entry(temp.path(), sample_entry()));
    // One entry, not two: the append started from an empty journal after the old file was renamed.
    EXPECT_EQ(load_crash_fix_undo_store(temp.path()).entries.size(), 1U);
    int aside = 0;
    for (const auto& item : std::filesystem::directory_iterator(temp.path())) {
        if (item.path().filename().string().starts_with("crash_fix_undo_v2.corrupt-")) ++aside;
    }
    EXPECT_EQ(aside, 1);
}

TEST_F(UndoStore, AppendsKeepTheTenNewestFirstWithUniqueIds) {
    // Every entry arrives with the same id. Summary 0 is pushed out by the eleventh append;
    // summary 1, the second append, got suffix -2 and ends up last, while summary 10 got -11 and
    // stands first.
    for (int i = 0; i < 11; ++i) {
        CrashFixUndoEntry entry = sample_entry();
        entry.summary = std::to_string(i);
        ASSERT_TRUE(append_crash_fix_undo_entry(temp.path(), entry));
    }
    const auto store = load_crash_fix_undo_store(temp.path());
    ASSERT_EQ(store.entries.size(), 10U);
    EXPECT_EQ(store.entries.front().summary, "10");
    EXPECT_EQ(store.entries.back().summary, "1");
    // Eleven batches in one second: every id differs, so an undo never hits another batch.
    EXPECT_EQ(store.entries.front().id, "fix-1700000000-11");
    EXPECT_EQ(store.entries.back().id, "fix-1700000000-2");
    const auto info = crash_fix_undo_info(store);
    EXPECT_TRUE(info.entries.front().has_destructive_ops);
}

}  // namespace
}  // namespace ruvo::crash
