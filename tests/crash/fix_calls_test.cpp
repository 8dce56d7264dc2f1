// Fix batches and their undo through the real command path: ruvo-call in a home of the test's
// own, so the app data lies in <home>/RUVO and the game directories are real folders.

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ruvo_call_child.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::crash {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Sends commands through run_ruvo_call with temp as the home, then reads the resulting files back.
// State passes from one call to the next through those files, so the tests can check each step on
// disk.
class FixCalls : public test::TempDirTest {
protected:
    fs::path game_dir() const { return temp / ".minecraft"; }
    fs::path settings_file(const fs::path& game) const { return game / "ruvo" / "settings.json"; }
    // Settings and undo journal belong to a game directory, unlike modpacks.json and
    // instances.json in the app data, so a test with two directories has to say which one it
    // means.
    fs::path journal(const fs::path& game) const { return game / "ruvo" / "crash_fix_undo_v2.json"; }
    Json read_json(const fs::path& file) const { return Json::parse(test::TempDir::read(file)); }

    tools::call_child::RuvoCallOutcome run(const std::string& command, const Json& args) {
        return tools::call_child::run_ruvo_call(temp.path(), {command, args.dump()});
    }
    // The answer line of a call that must succeed, parsed; the event lines stay in `events`.
    Json ok(const std::string& command, const Json& args = Json::object()) {
        auto outcome = run(command, args);
        EXPECT_EQ(outcome.code, 0) << command << " " << args.dump() << ": " << outcome.out << outcome.err;
        const auto line_end = outcome.out.find('\n');
        // Without the check, npos + 1 would wrap to 0 and the answer itself would be taken for
        // events.
        events = line_end == std::string::npos ? "" : outcome.out.substr(line_end + 1);
        // EXPECT does not stop the test, so a failed call returns JSON null here instead of trying
        // to parse its error text.
        if (outcome.code != 0) return nullptr;
        return Json::parse(outcome.out.substr(0, line_end));
    }
    // Counterpart of ok: it wants exit code 1 and returns the first output line as plain text,
    // since an error message is not parsed as JSON.
    std::string refused(const std::string& command, const Json& args) {
        auto outcome = run(command, args);
        EXPECT_EQ(outcome.code, 1) << command << " " << args.dump() << ": " << outcome.out;
        return outcome.out.substr(0, outcome.out.find('\n'));
    }
    Json execute(const Json& commands) { return ok("execute_crash_fix_commands", {{"commands", commands}}); }

    // A modpack "Crash Pack" holding sodium, active, and settings with 4 GB in the game directory.
    std::string set_up_modpack_and_settings() {
        // Written before the first command, so the app starts from 4 GB and 1.21.1. Later
        // expectations build on both, such as 4 + 1 = 5 GB or the Java version that 1.21.1
        // requires.
        temp.write(".minecraft/ruvo/settings.json", R"({"ram_gb": 4, "selected_version": "1.21.1"})");
        const std::string id = ok("create_modpack", {{"name", "Crash Pack"}}).value("id", "");
        ok("add_mod_to_modpack", {{"modpackId", id}, {"modEntry", {{"slug", "sodium"}, {"title", "Sodium"}}}});
        ok("set_active_modpack", {{"id", id}});
        // Has the app go through the settings once before a test takes its snapshot of the file.
        ok("get_settings");
        return id;
    }
    // Reads the store from disk on each call, so the result reflects the last command. An unknown
    // id gives JSON null.
    Json modpack(const std::string& id) const {
        const Json store = read_json(temp / "RUVO" / "modpacks.json");
        for (const auto& pack : store["modpacks"]) {
            if (pack["id"] == id) return pack;
        }
        return nullptr;
    }
    // A modpack that does not hold sodium also gives false.
    bool sodium_enabled(const std::string& id) const {
        const Json pack = modpack(id);
        for (const auto& mod : pack["mods"]) {
            if (mod["slug"] == "sodium") return mod["enabled"];
        }
        return false;
    }

    // Overwritten by each ok call, so a test must look at it before making the next one.
    std::string events;
};

TEST_F(FixCalls, ABatchAppliesInOrderAndItsUndoPutsTheFilesBack) {
    const std::string id = set_up_modpack_and_settings();
    // ordered_json keeps its members in a sequence, so comparing with these snapshots also covers
    // key order, but not whitespace.
    const Json settings_before = read_json(settings_file(game_dir()));
    const Json store_before = read_json(temp / "RUVO" / "modpacks.json");

    const Json result = execute(Json::parse(R"([{"op":"set_ram_gb","value":8},{"op":"disable_mod","slug":"sodium"}])"));
    EXPECT_EQ(result["applied"], Json::parse(R"(["Set RAM to 8 GB","Disable mod: sodium"])"));
    EXPECT_EQ(result["warnings"], Json::array());
    const std::string undo_id = result["undo_id"];
    // The number in the id differs from run to run, so only its form is checked.
    EXPECT_TRUE(std::regex_match(undo_id, std::regex("fix-[0-9]+"))) << undo_id;
    EXPECT_EQ(read_json(settings_file(game_dir()))["ram_gb"], 8);
    EXPECT_FALSE(sodium_enabled(id));

    const Json info = ok("get_crash_fix_undo_info");
    ASSERT_EQ(info["entries"].size(), 1U);
    // The summary is the applied labels joined with "; " in batch order.
    EXPECT_EQ(info["entries"][0]["summary"], "Set RAM to 8 GB; Disable mod: sodium");
    EXPECT_EQ(info["entries"][0]["has_destructive_ops"], false);

    // The answer counts the values left alone because they changed after the batch; 0 means that
    // everything was put back.
    EXPECT_EQ(ok("undo_crash_fix", {{"undoId", undo_id}}), 0);
    EXPECT_EQ(read_json(settings_file(game_dir())), settings_before);
    EXPECT_EQ(read_json(temp / "RUVO" / "modpacks.json"), store_before);
    EXPECT_EQ(read_json(journal(game_dir()))["entries"], Json::array());
    // Undoing uses up the entry, so a second try with the same id is refused instead of being
    // applied again.
    EXPECT_EQ(refused("undo_crash_fix", {{"undoId", undo_id}}), "Undo entry not found.");
}

// The first batch takes RAM from 4 to 8, the second from 8 to 6. Undoing the first finds 6 where
// it had written 8, so it keeps the 6 and answers 1.
TEST_F(FixCalls, AValueChangedSinceTheBatchIsKeptAndCounted) {
    set_up_modpack_and_settings();
    const std::string first = execute(Json::parse(R"([{"op":"set_ram_gb","value":8}])"))["undo_id"];
    const std::string second = execute(Json::parse(R"([{"op":"set_ram_gb","value":6}])"))["undo_id"];
    // Two batches in the same second must still be told apart.
    EXPECT_NE(first, second);
    EXPECT_EQ(ok("undo_crash_fix", {{"undoId", first}}), 1);
    EXPECT_EQ(read_json(settings_file(game_dir()))["ram_gb"], 6);
    // The first entry is gone although its value was not put back; the second remains available
    // for undo.
    const Json info = ok("get_crash_fix_undo_info");
    ASSERT_EQ(info["entries"].size(), 1U);
    EXPECT_EQ(info["entries"][0]["id"], second);
}

TEST_F(FixCalls, TwoCacheCommandsWipeOnce) {
    set_up_modpack_and_settings();
    temp.write(".minecraft/cloud-mods/crash-pack-1-21-1/a.jar", "a");
    // Both commands clear the launch caches, so the second is skipped with a warning and only the
    // first is listed as applied.
    const Json result =
        execute(Json::parse(R"([{"op":"clear_launch_caches","version_id":"1.21.1"},{"op":"clear_natives_cache"}])"));
    // The j delimiter is needed because the text has )" right after 1.21.1, which would end a
    // plain raw string.
    EXPECT_EQ(result["applied"], Json::parse(R"j(["Clear launch caches (1.21.1)"])j"));
    EXPECT_EQ(result["warnings"],
              Json::parse(R"j(["Clear launch caches: skipped (launch caches were already cleared in this batch)",)j"
                          R"j("Cached files were deleted. They download again on the next launch; this part can't be undone."])j"));
    // Deleted caches cannot be brought back, so a batch that does nothing else gets no undo id.
    EXPECT_TRUE(result["undo_id"].is_null());
    // Comparing the whole event text shows that the wipe was announced exactly once.
    EXPECT_EQ(events, "event launch-caches:cleared null\n");
}

// The list is parsed as a whole before its first command runs: the valid set_ram_gb ahead of
// format_disk must have no effect, so RAM is still 4 afterwards.
TEST_F(FixCalls, ArgumentsAreCheckedBeforeAnythingRuns) {
    set_up_modpack_and_settings();
    const std::string unknown = refused(
        "execute_crash_fix_commands",
        {{"commands", Json::parse(R"([{"op":"set_ram_gb","value":8},{"op":"format_disk"}])")}});
    EXPECT_TRUE(unknown.starts_with("invalid args `commands` for command `execute_crash_fix_commands`: unknown variant "
                                    "`format_disk`"))
        << unknown;
    EXPECT_EQ(read_json(settings_file(game_dir()))["ram_gb"], 4);
    EXPECT_EQ(refused("execute_crash_fix_commands", {{"commands", Json::array()}}), "No fix commands to execute.");
    // A well-formed command without a target is refused for another reason: the batch ends with
    // nothing applied.
    EXPECT_EQ(refused("execute_crash_fix_commands",
                      {{"commands", Json::parse(R"([{"op":"enable_mod","slug":"no-such-mod"}])")}}),
              "None of the fix commands could be applied.");
}

// OnOutOfMemoryError makes the JVM run a command, so the argument text holding it is refused as a
// whole, its -Xss2M included. Only that command is affected: the next one applies, and the
// settings end up with the 1.20.1 entry alone.
TEST_F(FixCalls, JvmOptionsThatRunProgramsAreRefused) {
    set_up_modpack_and_settings();
    const Json result = execute(Json::parse(
        R"([{"op":"set_jvm_args","version_id":"1.21.1","args":"-Xss2M -XX:OnOutOfMemoryError=/bin/sh"},)"
        R"({"op":"set_jvm_args","version_id":"1.20.1","args":"-Xss2M"}])"));
    EXPECT_EQ(result["applied"], Json::parse(R"(["Set JVM args for 1.20.1"])"));
    ASSERT_EQ(result["warnings"].size(), 1U);
    EXPECT_TRUE(result["warnings"][0].get<std::string>().starts_with("Set JVM args for 1.21.1: refused"))
        << result["warnings"][0];
    EXPECT_EQ(read_json(settings_file(game_dir()))["version_jvm_args"], Json::parse(R"({"1.20.1":"-Xss2M"})"));
}

TEST_F(FixCalls, AJournalThatCannotBeWrittenStillAnswersTheAppliedFixes) {
    set_up_modpack_and_settings();
    // A directory cannot be opened as a file for writing, so the journal write fails without the
    // test having to change permissions.
    fs::create_directories(journal(game_dir()));  // a folder where the journal file belongs
    const Json result = execute(Json::parse(R"([{"op":"increase_ram_gb","by":1}])"));
    // The fix is already in the settings when the journal fails, so the call still succeeds. The
    // failure becomes a warning, and the null undo id tells the caller that this batch has no
    // undo.
    EXPECT_EQ(result["applied"], Json::parse(R"(["Increase RAM by 1 GB"])"));
    ASSERT_EQ(result["warnings"].size(), 1U);
    EXPECT_TRUE(result["warnings"][0].get<std::string>().starts_with("The changes were applied, but"));
    EXPECT_TRUE(result["undo_id"].is_null());
    EXPECT_EQ(read_json(settings_file(game_dir()))["ram_gb"], 5);
}

// The batch switches modpack first, yet its mod commands act on the pack that was active when it
// began. Otherwise zeta, alpha and mid would be looked up in Other Pack, where the test never
// added them.
TEST_F(FixCalls, ModCommandsAddressTheBatchModpackAndRemovedModsReturnAtTheEnd) {
    const std::string id = set_up_modpack_and_settings();
    for (const char* slug : {"zeta", "alpha", "mid"}) {
        ok("add_mod_to_modpack", {{"modpackId", id}, {"modEntry", {{"slug", slug}, {"title", slug}}}});
    }
    const std::string other = ok("create_modpack", {{"name", "Other Pack"}}).value("id", "");
    // Sets the starting pack explicitly, so the test does not depend on which pack is active after
    // create_modpack.
    ok("set_active_modpack", {{"id", id}});

    // The raw string is interrupted to insert the new pack's id, which is known only at run time.
    const Json result = execute(Json::parse(
        R"([{"op":"set_active_modpack","id":")" + other +
        R"("},{"op":"remove_mod","slug":"zeta"},{"op":"remove_mod","slug":"alpha"},{"op":"disable_mod","slug":"mid"}])"));
    ASSERT_EQ(result["applied"].size(), 4U) << result.dump();
    EXPECT_EQ(result["warnings"].back(),
              "Cached files were deleted. They download again on the next launch; this part can't be undone.");
    EXPECT_EQ(read_json(temp / "RUVO" / "modpacks.json")["active_modpack_id"], other);
    const Json info = ok("get_crash_fix_undo_info");
    // Only the removals are listed as destructive; switching the pack and disabling a mod are not.
    EXPECT_EQ(info["entries"][0]["destructive_ops"], Json::parse(R"(["Remove mod: zeta","Remove mod: alpha"])"));

    EXPECT_EQ(ok("undo_crash_fix", {{"undoId", result["undo_id"]}}), 0);
    std::vector<std::string> slugs;
    const Json pack = modpack(id);
    for (const auto& mod : pack["mods"]) slugs.push_back(mod["slug"]);
    // From sodium, zeta, alpha, mid the removals leave sodium, mid. Undo goes backwards, so alpha,
    // removed last, is appended first and zeta after it; their old positions are not restored.
    EXPECT_EQ(slugs, (std::vector<std::string>{"sodium", "mid", "alpha", "zeta"}));
    // Index 1 is mid, which the batch had disabled.
    EXPECT_TRUE(modpack(id)["mods"][1]["enabled"].get<bool>());
    EXPECT_EQ(read_json(temp / "RUVO" / "modpacks.json")["active_modpack_id"], id);
}

TEST_F(FixCalls, SettingsCommandsKeepTheirLimits) {
    set_up_modpack_and_settings();
    // The upper limit depends on the machine running the test, so the app is asked for it.
    const std::uint32_t max_gb = ok("get_system_info")["max_ram_gb"];
    struct Case {
        const char* commands;
        std::uint32_t ram_gb;
    };
    // 0 is raised to 2 and 100000 lowered to the maximum. In the third case 2 + 4294967295 would
    // wrap to 1 in 32 bits and end at the lower limit, so reaching max_gb shows that the sum does
    // not wrap. Each case sets its own starting value, so the shared home does not matter.
    const std::vector<Case> cases = {
        {R"([{"op":"set_ram_gb","value":0}])", 2},
        {R"([{"op":"set_ram_gb","value":100000}])", max_gb},
        {R"([{"op":"set_ram_gb","value":2},{"op":"increase_ram_gb","by":4294967295}])", max_gb},
    };
    for (const auto& c : cases) {
        execute(Json::parse(c.commands));
        EXPECT_EQ(read_json(settings_file(game_dir()))["ram_gb"], c.ram_gb) << c.commands;
    }
    // set_ram_gb goes along because a batch in which nothing applies is refused outright and would
    // return no warnings to read.
    const Json java = execute(Json::parse(R"([{"op":"set_java_major","version":17},{"op":"set_ram_gb","value":2}])"));
    EXPECT_EQ(java["warnings"], Json::parse(R"(["Set Java version to 17: Java 17 is too old for Minecraft 1.21.1 )"
                                            R"((requires Java 21+)."])"));
    // The refused version must not be stored; a missing key and a null both count as unset.
    EXPECT_FALSE(read_json(settings_file(game_dir())).contains("java_major_version") &&
                 !read_json(settings_file(game_dir()))["java_major_version"].is_null());
}

// Two registered game directories whose settings differ in RAM and version, so that a write into
// the wrong one shows. A is active at the start.
class FixCallsTwoDirectories : public FixCalls {
protected:
    void SetUp() override {
        FixCalls::SetUp();
        a = temp / "gameA";
        b = temp / "gameB";
        temp.write("gameA/ruvo/settings.json", R"({"ram_gb": 4, "selected_version": "1.21.1"})");
        temp.write("gameB/ruvo/settings.json", R"({"ram_gb": 6, "selected_version": "1.20.1"})");
        // In nlohmann's initializer lists a list of key and value pairs becomes an object and a
        // list of such objects an array, hence the depth of the braces.
        const Json instances = {{"active_id", "a"},
                                {"instances",
                                 {{{"id", "a"}, {"name", "A"}, {"path", a.string()}},
                                  {{"id", "b"}, {"name", "B"}, {"path", b.string()}}}}};
        temp.write("RUVO/instances.json", instances.dump());
        // Both calls come before a test takes its snapshots, so whatever the app does on first
        // contact with these files is already done.
        ok("get_settings");
        ok("list_modpacks");
    }
    fs::path a, b;
};

// RAM is set in A before the batch makes B active, so undo has to know which directory the old
// value belongs to instead of using the active one.
TEST_F(FixCallsTwoDirectories, ASwitchingBatchRecordsAndRestoresTheSettingsOfTheDirectoryItBeganIn) {
    const Json b_before = read_json(settings_file(b));
    const Json result = execute(
        Json::parse(R"([{"op":"set_ram_gb","value":3},{"op":"set_active_game_instance","id":"b"}])"));
    ASSERT_EQ(result["applied"].size(), 2U) << result.dump();
    EXPECT_EQ(read_json(settings_file(a))["ram_gb"], 3);
    EXPECT_EQ(read_json(settings_file(b)), b_before);
    // The journal entry goes where the batch ended, not where it began: A gets no journal, and the
    // undo below finds the entry through B.
    EXPECT_FALSE(fs::exists(journal(a)));

    // Undone while B is active: A's value goes back into A, B is left alone, A is active again.
    EXPECT_EQ(ok("undo_crash_fix", {{"undoId", result["undo_id"]}}), 0);
    EXPECT_EQ(read_json(settings_file(a))["ram_gb"], 4);
    EXPECT_EQ(read_json(settings_file(b)), b_before);
    EXPECT_EQ(read_json(temp / "RUVO" / "instances.json")["active_id"], "a");
    // The entry is removed from B's journal although the same undo makes A active again.
    EXPECT_EQ(read_json(journal(b))["entries"], Json::array());
    EXPECT_FALSE(fs::exists(journal(a)));
}

}  // namespace
}  // namespace ruvo::crash
