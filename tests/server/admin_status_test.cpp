// The administration screen's snapshot of a server folder, with a level.dat written by another
// NBT writer.

#include "server/admin/admin_status.hpp"

#include <gtest/gtest.h>

#include "server/config/server_config.hpp"
#include "server/files/player_lists.hpp"
#include "support/result_text.hpp"
#include "support/temp_dir.hpp"
#include "worlds_nbt_fixtures.hpp"

namespace ruvo::server {
namespace {

namespace fs = std::filesystem;
using Tag = nlohmann::ordered_json;
using test::error_of;

// Wraps a value in the type and value pair that the NBT peer takes for each tag; compounds nest
// further pairs as their value.
Tag nbt(std::string_view type, Tag value) { return {{"type", type}, {"value", std::move(value)}}; }

// Lays out a server folder piece by piece, so that a test can leave out or break one file and see
// what read_admin_status makes of the rest.
class AdminStatusTest : public test::TempDirTest {
protected:
    // The three keys are out of order on purpose: the snapshot lists them in byte order, where the
    // capital Z comes first.
    void lay_out(std::string version) {
        ServerConfig config;
        config.name = "Test";
        config.version = std::move(version);
        config.memory_mb = 1024;
        config.java_major = 21;
        config.port = 25566;
        config.jar_sha1 = std::string(40, 'a');
        ASSERT_TRUE(write_server_config(dir, config));
        temp.write("server/server.properties", "motd=Hi\nZ-custom=1\nlevel-name=world\n");
    }
    // Two rules have plain names and one already carries the "minecraft:" prefix, which shows
    // which names get a second copy.
    void world_with_keep_inventory() {
        test::write_nbt_with_peer(dir / "world" / "level.dat",
                                  test::level_dat_root({{"LevelName", nbt("string", "world")},
                                                        {"GameRules", nbt("compound", {{"keepInventory", nbt("string", "true")},
                                                                                       {"minecraft:foo", nbt("string", "1")},
                                                                                       {"doFireTick", nbt("string", "true")}})}}));
    }
    // The snapshot without its two schemas, which their own tests cover.
    std::string lists_and_values(const AdminStatus& status) {
        // The names and order of the fields are checked before two of them are erased, so the
        // shorter text compared by the caller cannot hide a missing or moved field.
        auto value = json::to_json_value(status);
        EXPECT_EQ(value.size(), 7u);
        std::vector<std::string> keys;
        for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(it.key());
        EXPECT_EQ(keys, (std::vector<std::string>{"schema", "properties", "rule_schema", "rules", "whitelist",
                                                  "administrators", "banned"}));
        value.erase("schema");
        value.erase("rule_schema");
        return value.dump();
    }
    fs::path dir = temp / "server";
};

TEST_F(AdminStatusTest, ShowsTheWorldsRulesUnderBothNamesAndTheStoredOnesOverThem) {
    lay_out("1.21.11");
    world_with_keep_inventory();
    // The world says "true" for this rule and the stored file "false". The stored value replaces
    // only the name it is stored under: doFireTick becomes "false", while the copy
    // minecraft:doFireTick keeps the world's "true".
    temp.write("server/world/ruvo-rules.json", R"({"doFireTick":"false"})");
    ASSERT_TRUE(write_player_list(dir / "ops.json", {{.uuid = "00000000-0000-0000-0000-000000000001", .name = "Op",
                                                      .level = 4, .bypasses_player_limit = false}}));
    const auto status = read_admin_status(dir);
    ASSERT_TRUE(status) << status.error();
    // "minecraft:foo" gets no copy without its prefix. The test writes no whitelist or ban list,
    // and both come out as empty arrays.
    EXPECT_EQ(lists_and_values(*status),
              R"({"properties":{"Z-custom":"1","level-name":"world","motd":"Hi"},)"
              R"("rules":{"doFireTick":"false","keepInventory":"true","minecraft:doFireTick":"true",)"
              R"("minecraft:foo":"1","minecraft:keepInventory":"true"},"whitelist":[],)"
              R"("administrators":[{"uuid":"00000000-0000-0000-0000-000000000001","name":"Op","level":4,)"
              R"("bypassesPlayerLimit":false}],"banned":[]})");
    // These counts belong to 1.21.11. Adding or removing a setting or rule for that version means
    // changing them here too.
    EXPECT_EQ(status->schema.size(), 30u);
    EXPECT_EQ(status->rule_schema.size(), 39u);
}

TEST_F(AdminStatusTest, OnlyTheWorldItselfMayBeMissing) {
    // One patch below the version tested above, and one with no patch number at all; neither gets
    // the prefixed copies.
    for (const auto* version : {"1.21.10", "1.21"}) {
        lay_out(version);
        world_with_keep_inventory();
        EXPECT_EQ(read_admin_status(dir)->rules,
                  (std::map<std::string, std::string>{{"doFireTick", "true"}, {"keepInventory", "true"}, {"minecraft:foo", "1"}}))
            << version << ": no copies before the namespaced names";
    }
    // Takes level.dat away with the folder. A server that has not made its world yet is a normal
    // state, so the answer is an empty rule list and no error.
    fs::remove_all(dir / "world");
    const auto fresh = read_admin_status(dir);
    ASSERT_TRUE(fresh) << fresh.error();
    EXPECT_TRUE(fresh->rules.empty());

    // Each file is present but unreadable, which is an error, unlike a missing world. A backslash
    // at the very end of the properties announces a next line that never comes. Only the start of
    // the message is compared, as the rest may carry the parser's own words.
    const struct {
        const char* file;
        const char* content;
        std::string error_start;
    } broken[] = {
        {"world/ruvo-rules.json", "not json", "Could not read server data: "},
        {"ops.json", "{", "Could not read server data: "},
        {"server.properties", "motd=\\", "Unfinished property continuation."},
        {"ruvo-server.json", "", "Server configuration"},
    };
    for (const auto& b : broken) {
        lay_out("1.21.4");
        // Clears what an earlier round broke, so that each error comes from the file of its own
        // case; lay_out rewrites the other two. Removing a file that is not there only returns
        // false, so the first round passes too.
        fs::remove(dir / "ops.json");
        fs::remove(dir / "world" / "ruvo-rules.json");
        temp.write(std::string("server/") + b.file, b.content);
        EXPECT_TRUE(error_of(read_admin_status(dir)).starts_with(b.error_start)) << b.file << ": " << error_of(read_admin_status(dir));
    }
}

}  // namespace
}  // namespace ruvo::server
