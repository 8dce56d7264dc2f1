// The checks and recoveries a start runs before it spawns anything.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "server/config/server_config.hpp"
#include "server/files/atomic_write.hpp"
#include "server/files/server_properties_read.hpp"
#include "server/software/pre_start_check.hpp"
#include "server/software/version_transaction.hpp"
#include "server/worlds/restore_recovery.hpp"
#include "server/worlds/startup_rules.hpp"
#include "support/fake_game.hpp"
#include "support/fake_server.hpp"
#include "support/java_properties.hpp"
#include "support/result_text.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::server {
namespace {

using test::error_of;

// The check must agree with what the server will read.
TEST(PreStartPropertiesReader, ReadsWhatJavaReads) {
    // The expected map comes from Java itself, so the comparison needs a JDK.
    if (!test::have_fake_game_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    test::TempDir temp;
    const std::string text =
        "# comment\n"
        "  ! another comment\n"
        "plain=value\n"
        "spaced   =   padded value  \n"
        "colon:after colon\n"
        "blank separated\n"
        "escaped\\ key=a\\=b\\:c\\\\d\n"
        "unicode=\\u00e9\\ud83d\\ude00\n"
        "lead=\\ space kept\n"
        "tabs=\\tx\\ny\n"
        "joined=one \\\n    two\\\n three\n"
        "even=slashes\\\\\n"
        "next=line\r\n"
        "empty=\n"
        "onlykey\n"
        "twice=first\n"
        "twice=second\n"
        "last=no line end";
    const auto file = temp.write("test.properties", text);
    const auto read = parse_server_properties(text);
    ASSERT_TRUE(read) << read.error();
    // Whole maps are compared, so a key too many fails as well as a wrong value.
    EXPECT_EQ(*read, test::load_with_java_properties(file));
}

class StartRecoveries : public test::TempDirTest {
protected:
    // The saved configuration gives the version, 1.21.4, that decides which game rule names are
    // known.
    void SetUp() override {
        std::filesystem::create_directories(server);
        temp.write("servers/local/ruvo-server.json",
                   R"({"name":"a","version":"1.21.4","memory_mb":1024,"java_major":21,)"
                   R"("jar_sha1":"0123456789abcdef0123456789abcdef01234567","port":25566})");
    }
    std::filesystem::path server = temp / "servers/local";
};

TEST_F(StartRecoveries, NothingToRecoverSucceedsAndABadJournalIsRefused) {
    EXPECT_TRUE(software::recover_version_transaction(server));
    // Valid JSON, but not the array a journal must be.
    temp.write("servers/local/ruvo-version-transaction.json", "{}");
    EXPECT_EQ(error_of(software::recover_version_transaction(server)), "Version recovery journal is invalid.");
}

TEST_F(StartRecoveries, SavedGameRulesOfTheActiveWorld) {
    // A world without a saved rules file gives success with an empty list.
    temp.write("servers/local/server.properties", "level-name=world\n");
    auto lines = startup_game_rule_commands(server);
    ASSERT_TRUE(lines) << lines.error();
    EXPECT_TRUE(lines->empty()) << "no rules file";

    // Both spellings of one rule are saved, and only the one 1.21.4 knows comes out. The value
    // "+5" is passed on as written, without being turned into 5.
    temp.write("servers/local/world/ruvo-rules.json",
               R"({"spawnRadius":"+5","keepInventory":"true","keep_inventory":"true","madeUpRule":"x"})");
    EXPECT_EQ(startup_game_rule_commands(server),
              (std::vector<std::string>{"gamerule keepInventory true", "gamerule spawnRadius +5"}))
        << "sorted by name; rules this version does not know are left out";

    // The rules file of the first world is still on disk, so the empty list shows that level-name
    // picks the folder.
    temp.write("servers/local/server.properties", "level-name=other\n");
    EXPECT_EQ(startup_game_rule_commands(server), std::vector<std::string>{}) << "rules of the active world only";
    // A JSON boolean in place of the string "true" fails the read; saved values have to be
    // strings.
    temp.write("servers/local/other/ruvo-rules.json", R"({"keepInventory":true})");
    EXPECT_TRUE(error_of(startup_game_rule_commands(server)).starts_with("Could not read server data: "));

    // This path leads back to the existing world folder with its valid rules, and it is refused
    // all the same.
    temp.write("servers/local/server.properties", "level-name=../local/world\n");
    EXPECT_NE(error_of(startup_game_rule_commands(server)), "(success)") << "the world lies in the server folder";
}

TEST_F(StartRecoveries, AnInvalidSavedValueFailsTheWholeList) {
    temp.write("servers/local/server.properties", "level-name=world\n");
    // One bad value is enough: the sixth row has a valid keepInventory and still yields no
    // commands. "TRUE" shows that case matters, "+-5" that a single sign is allowed, and the row
    // of twenty nines is too large for 64 bits. The last row is the control, for which error_of
    // gives "(success)".
    const struct {
        const char* rules;
        const char* error;
    } cases[] = {
        {R"({"keepInventory":"TRUE"})", "Invalid value for Keep inventory on death."},
        {R"({"spawnRadius":"-"})", "Invalid value for Respawn radius."},
        {R"({"spawnRadius":"+-5"})", "Invalid value for Respawn radius."},
        {R"({"spawnRadius":"10001"})", "Invalid value for Respawn radius."},
        {R"({"spawnRadius":"99999999999999999999"})", "Invalid value for Respawn radius."},
        {R"({"keepInventory":"true","spawnRadius":"x"})", "Invalid value for Respawn radius."},
        {R"({"spawnRadius":"0","keepInventory":"false"})", "(success)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rules);
        // The file is overwritten for each row, so no value is left from the row before.
        temp.write("servers/local/world/ruvo-rules.json", c.rules);
        EXPECT_EQ(error_of(startup_game_rule_commands(server)), c.error);
    }
}

}  // namespace
}  // namespace ruvo::server
