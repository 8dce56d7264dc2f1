// The five world commands through the real dispatcher: ruvo-call in a home of the test's own,
// with the server's jar plain and as a bundler.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ruvo_call_child.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"
#include "worlds_nbt_fixtures.hpp"
#include "worlds_server_fixture.hpp"

namespace ruvo::server {
namespace {

using Json = nlohmann::json;

// The parameter says whether the server jar is a bundler, so the same sequence runs once for each
// jar form.
class WorldCalls : public test::TempDirTest, public ::testing::WithParamInterface<bool> {
protected:
    // Placed where the child process looks for it: temp.path() is handed to ruvo-call as its home,
    // and the server lies in RUVO/servers/local below that.
    test::LocalServerFolder server{temp, temp / "RUVO" / "servers" / "local"};

    tools::call_child::RuvoCallOutcome call(const std::string& command, const Json& args = Json::object()) {
        return tools::call_child::run_ruvo_call(temp.path(), {command, args.dump()});
    }
    // Parses the first line of output. A command without a result answers null, hence the
    // comparisons with nullptr below; a failed call also returns a null Json, but the exit code
    // check has already failed the test by then.
    Json ok(const std::string& command, const Json& args = Json::object()) {
        auto outcome = call(command, args);
        EXPECT_EQ(outcome.code, 0) << command << " " << args.dump() << ": " << outcome.out << outcome.err;
        return outcome.code == 0 ? Json::parse(outcome.out.substr(0, outcome.out.find('\n'))) : Json();
    }
    // A refusal is exit code 1 with its text on the first line of standard output, not on standard
    // error.
    std::string refused(const std::string& command, const Json& args) {
        auto outcome = call(command, args);
        EXPECT_EQ(outcome.code, 1) << command << " " << args.dump() << ": " << outcome.out;
        return outcome.out.substr(0, outcome.out.find('\n'));
    }
};

TEST_P(WorldCalls, AnswerTheFiveRows) {
    server.server_jar({.bundler = GetParam()});
    auto worlds = ok("local_server_worlds");
    ASSERT_EQ(worlds.size(), 1U);
    EXPECT_EQ(worlds[0]["id"], "world");

    // 512 differs from the standard height of 384, so the world needs a height datapack, whose
    // dimension data must be read from the jar.
    EXPECT_EQ(ok("local_server_create_world",
                  {{"name", "Tall"}, {"seed", "5"}, {"worldType", "minecraft:normal"}, {"minY", -64}, {"height", 512}}),
              nullptr);
    worlds = ok("local_server_worlds");
    ASSERT_EQ(worlds.size(), 1U) << "the unmade default world is no longer active";
    EXPECT_EQ(worlds[0]["name"], "Tall");
    EXPECT_EQ(worlds[0]["height"], 512);
    const std::string tall = worlds[0]["id"];
    EXPECT_TRUE(std::filesystem::exists(server / tall / "datapacks/ruvo-world-height/data/minecraft/dimension_type/overworld.json"))
        << "the dimension data comes from the " << (GetParam() ? "nested" : "plain") << " jar";

    const auto source = temp / "saves" / "Outside";
    test::write_nbt_with_peer(source / "level.dat",
                              test::level_dat_root({{"LevelName", {{"type", "string"}, {"value", "Outside"}}},
                                                    {"DataVersion", {{"type", "int"}, {"value", 4000}}}}));
    EXPECT_EQ(ok("local_server_import_world", {{"source", source.string()}, {"name", "Brought in"}}), nullptr);
    // The import made its own world the active one; selecting Tall again puts Tall first in the
    // list and the imported world second.
    EXPECT_EQ(ok("local_server_select_world", {{"worldId", tall}}), nullptr);
    worlds = ok("local_server_worlds");
    ASSERT_EQ(worlds.size(), 2U);
    EXPECT_EQ(worlds[0]["id"], tall);
    EXPECT_EQ(worlds[1]["name"], "Brought in");
    EXPECT_EQ(worlds[1]["generated"], true);

    const auto archive = temp / "brought.zip";
    EXPECT_EQ(ok("local_server_export_world", {{"worldId", worlds[1]["id"]}, {"destination", archive.string()}}), nullptr);
    // unzip -t reads every entry and checks its CRC without extracting anything.
    test::run_tool_ok({"unzip", "-tq", archive.string()});
    // Same destination as before, so the archive just written must be what stops this export.
    EXPECT_EQ(refused("local_server_export_world", {{"worldId", worlds[1]["id"]}, {"destination", archive.string()}}),
              "Choose a new ZIP filename. Existing files are never overwritten.");
    // -60 lies between the multiples -64 and -48, so it is the minimum Y that is refused here; 384
    // would pass.
    EXPECT_EQ(refused("local_server_create_world",
                      {{"name", "Bad"}, {"seed", ""}, {"worldType", "minecraft:normal"}, {"minY", -60}, {"height", 384}}),
              "Build height must use multiples of 16 within Minecraft's dimension limits.");
}

INSTANTIATE_TEST_SUITE_P(Jars, WorldCalls, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& jar) { return jar.param ? "Bundler" : "Plain"; });

}  // namespace
}  // namespace ruvo::server
