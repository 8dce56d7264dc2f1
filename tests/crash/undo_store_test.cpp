#include "crash/undo_store.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace ruvo::crash {
namespace {

using UndoStore = test::TempDirTest;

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
    ASSERT_TRUE(save_crash_fix_undo_store(temp / "game/ruvo", {}));
    EXPECT_EQ(test::TempDir::read(temp / "game/ruvo/crash_fix_undo_v2.json"), "{\n  \"entries\": []\n}");
}

TEST_F(UndoStore, EntriesKeepTheirKeyOrderAndReadBack) {
    const CrashFixUndoStore store{{sample_entry()}};
    ASSERT_TRUE(save_crash_fix_undo_store(temp.path(), store));
    const std::string text = test::TempDir::read(temp / "crash_fix_undo_v2.json");
    EXPECT_LT(text.find("\"id\""), text.find("\"applied_at\""));
    EXPECT_LT(text.find("\"patch\""), text.find("\"destructive_ops\""));
    EXPECT_NE(text.find("\"game_instance\": null"), std::string::npos);
    EXPECT_EQ(json::read_text<CrashFixUndoStore>(text), store);
}

TEST_F(UndoStore, AFailedWriteGivesTheSystemsText) {
    temp.write("ruvo", "a file where the folder should be");
    const auto saved = save_crash_fix_undo_store(temp / "ruvo", {});
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.error().find("(os error"), std::string::npos) << saved.error();
}

}  // namespace
}  // namespace ruvo::crash
