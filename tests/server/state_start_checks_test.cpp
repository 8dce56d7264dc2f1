// The checks and recoveries a start runs before it spawns anything.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/digest.hpp"
#include "server/admin/startup_rules.hpp"
#include "server/config/server_config.hpp"
#include "server/extensions/extension_check.hpp"
#include "server/files/atomic_write.hpp"
#include "server/admin/server_properties_read.hpp"
#include "server/software/pre_start_check.hpp"
#include "server/software/version_transaction.hpp"
#include "server/worlds/restore_recovery.hpp"
#include "support/fake_game.hpp"
#include "support/fake_server.hpp"
#include "support/java_properties.hpp"
#include "support/result_text.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::server {
namespace {

using test::error_of;

constexpr const char* good_properties =
    "server-ip=127.0.0.1\nonline-mode=true\nenable-rcon=false\nenable-query=false\n"
    "management-server-enabled=false\nenable-jmx-monitoring=false\nserver-port=25566\n";

class PreStart : public test::TempDirTest {
protected:
    void SetUp() override {
        const std::string jar = "PK fake server jar";
        temp.write("server.jar", jar);
        config.name = "Friends";
        config.version = "1.21.4";
        config.memory_mb = 2048;
        config.java_major = 21;
        config.port = 25566;
        config.jar_sha1 = *core::digest_hex(jar, "sha1");
        temp.write("eula.txt", "#By changing the setting below to TRUE\neula=true\n");
        temp.write("server.properties", good_properties);
    }
    std::string check() { return error_of(software::verify_server_before_start(config, temp.path())); }

    ServerConfig config;
};

TEST_F(PreStart, AnIntactPlainServerPasses) {
    EXPECT_EQ(check(), "(success)");
    for (char& c : config.jar_sha1) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(check(), "(success)") << "either letter case";
}

// An installed server as the official install lays it out passes as it stands.
TEST(PreStartOfAnInstall, TheOfficialLayoutPasses) {
    if (!test::have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    test::TempDir temp;
    test::lay_out_fake_server(temp.path(), {.port = 30123});
    const auto config = load_server_config(temp.path());
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(error_of(software::verify_server_before_start(*config, temp.path())), "(success)");
}

TEST_F(PreStart, TheEulaMustBeThereAndAccepted) {
    const struct {
        const char* text;
        std::string_view error;
    } cases[] = {
        {"eula=false\n", software::eula_not_accepted_text},
        {"# eula=true\n", software::eula_not_accepted_text},
        {"eula = TRUE\n", ""},
        {"eula:true", ""},
        {"eula=truely\n", software::eula_not_accepted_text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        temp.write("eula.txt", c.text);
        EXPECT_EQ(check(), c.error.empty() ? "(success)" : std::string(c.error));
    }
    std::filesystem::remove(temp / "eula.txt");
    EXPECT_EQ(check(), software::eula_missing_text);
}

TEST_F(PreStart, TheJarMustBeTheVerifiedOne) {
    temp.write("server.jar", "PK fake server jar, patched");
    EXPECT_EQ(check(), software::server_jar_modified_text);
    temp.write("server.jar", "");
    EXPECT_EQ(check(), software::server_jar_size_text);
    std::filesystem::remove(temp / "server.jar");
    EXPECT_EQ(check(), software::server_jar_missing_text);
    std::filesystem::create_directory(temp / "server.jar");
    EXPECT_EQ(check(), software::server_jar_missing_text);
}

TEST_F(PreStart, LoaderRuntimesAreNotAvailable) {
    config.runtime = RuntimeConfig{{"@args.txt"}, {}};
    EXPECT_EQ(check(), software::runtime_unavailable_text);
}

TEST_F(PreStart, PropertiesLocalHostingReliesOnAreKept) {
    const struct {
        const char* line;  // appended: the later value wins
        std::string error;
    } cases[] = {
        {"server-ip=0.0.0.0", "Keep server-ip=127.0.0.1 for local hosting."},
        {"online-mode=false", "Keep online-mode=true for local hosting."},
        {"enable-rcon=true", "Keep enable-rcon=false for local hosting."},
        {"enable-query=true", "Keep enable-query=false for local hosting."},
        {"management-server-enabled=true", "Keep management-server-enabled=false for local hosting."},
        {"enable-jmx-monitoring=true", "Keep enable-jmx-monitoring=false for local hosting."},
        {"online-mode=TRUE", "Keep online-mode=true for local hosting."},
        {"server-port=25565", std::string(software::port_mismatch_text)},
        {"server-port=+25566", std::string(software::port_mismatch_text)},
        {"motd=anything", "(success)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        temp.write("server.properties", std::string(good_properties) + c.line + "\n");
        EXPECT_EQ(check(), c.error);
    }
    std::filesystem::remove(temp / "server.properties");
    EXPECT_EQ(check(), "Keep server-ip=127.0.0.1 for local hosting.");
}

// The check must agree with what the server will read.
TEST(PreStartPropertiesReader, ReadsWhatJavaReads) {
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
    EXPECT_EQ(*read, test::load_with_java_properties(file));
}

class StartRecoveries : public test::TempDirTest {
protected:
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
    temp.write("servers/local/ruvo-version-transaction.json", "[]");
    EXPECT_EQ(error_of(software::recover_version_transaction(server)), software::version_recovery_unavailable_text);
}

TEST_F(StartRecoveries, ExtensionsPassOnlyWhenThereAreNone) {
    EXPECT_TRUE(check_extensions_for_version(server));
    temp.write("servers/local/ruvo-extensions.json", "[]");
    EXPECT_TRUE(check_extensions_for_version(server));
    temp.write("servers/local/ruvo-extensions.json", R"([{"project_id":"abc"}])");
    EXPECT_EQ(error_of(check_extensions_for_version(server)), extensions_unavailable_text);
    std::filesystem::remove(server / "ruvo-server.json");
    EXPECT_EQ(error_of(check_extensions_for_version(server)), config_missing_text);
}

TEST_F(StartRecoveries, SavedGameRulesOfTheActiveWorld) {
    temp.write("servers/local/server.properties", "level-name=world\n");
    auto lines = startup_game_rule_commands(server);
    ASSERT_TRUE(lines) << lines.error();
    EXPECT_TRUE(lines->empty()) << "no rules file";

    temp.write("servers/local/world/ruvo-rules.json",
               R"({"spawnRadius":"+5","keepInventory":"true","keep_inventory":"true","madeUpRule":"x"})");
    EXPECT_EQ(startup_game_rule_commands(server),
              (std::vector<std::string>{"gamerule keepInventory true", "gamerule spawnRadius +5"}))
        << "sorted by name; rules this version does not know are left out";

    temp.write("servers/local/server.properties", "level-name=other\n");
    EXPECT_EQ(startup_game_rule_commands(server), std::vector<std::string>{}) << "rules of the active world only";
    temp.write("servers/local/other/ruvo-rules.json", R"({"keepInventory":true})");
    EXPECT_TRUE(error_of(startup_game_rule_commands(server)).starts_with("Could not read server data: "));

    temp.write("servers/local/server.properties", "level-name=../local/world\n");
    EXPECT_NE(error_of(startup_game_rule_commands(server)), "(success)") << "the world lies in the server folder";
}

TEST_F(StartRecoveries, AnInvalidSavedValueFailsTheWholeList) {
    temp.write("servers/local/server.properties", "level-name=world\n");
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
        temp.write("servers/local/world/ruvo-rules.json", c.rules);
        EXPECT_EQ(error_of(startup_game_rule_commands(server)), c.error);
    }
}

}  // namespace
}  // namespace ruvo::server
