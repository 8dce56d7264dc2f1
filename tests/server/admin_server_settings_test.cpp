// The settings page's save on a stopped server folder.

#include "server/admin/server_settings.hpp"

#include <gtest/gtest.h>

#include "server/config/server_config.hpp"
#include "server/state/operation_guard.hpp"
#include "support/result_text.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::server {
namespace {

using Map = std::map<std::string, std::string>;
using test::error_of;

// Each case starts from this text. The comment line, the unsorted keys and the key with an escaped
// space show what a save drops, reorders and keeps, and the refusal test compares the file with it
// byte for byte.
constexpr std::string_view original_properties =
    "#Minecraft server properties\n"
    "max-players=20\n"
    "server-port=25566\n"
    "# a comment the save drops\n"
    "level-name=world\n"
    "custom\\ key=kept\n";

class ServerSettingsTest : public test::TempDirTest {
protected:
    // The properties are written after the configuration, so server.properties holds exactly the
    // text above whatever the first write did. An ASSERT leaves only this function, so a failure
    // here is recorded but does not end the calling test.
    void lay_out(std::string version) {
        ServerConfig config;
        config.name = "Friends";
        config.version = std::move(version);
        config.memory_mb = 2048;
        config.java_major = 21;
        config.port = 25566;
        config.jar_sha1 = std::string(40, 'a');
        ASSERT_TRUE(write_server_config(dir, config));
        temp.write("server/server.properties", original_properties);
    }
    // The default memory and name differ from the 2048 and "Friends" laid out, so a save that goes
    // through shows in the stored configuration.
    Result<void> save(const Map& edits, std::uint16_t memory = 4096, std::string name = "Renamed") {
        return save_server_settings(dir, state, edits, memory, name);
    }
    std::string properties() { return test::TempDir::read(dir / "server.properties"); }
    std::string config() { return test::TempDir::read(dir / "ruvo-server.json"); }
    // The lock is a temporary that ends with the return expression, so a test never holds the
    // state while it calls save again.
    bool busy() { return state.data->lock()->busy; }

    std::filesystem::path dir = temp / "server";
    LocalServerState state;
};

TEST_F(ServerSettingsTest, RewritesTheWholeFileInKeyOrderAndStoresNameAndMemory) {
    lay_out("1.21.4");
    ASSERT_TRUE(save({{"motd", " centred \u00a7a"}, {"max-players", "+8"}, {"view-distance", "08"}}));
    EXPECT_EQ(properties(),
              "# Managed by RUVO Local Hosting\n"
              "custom\\ key=kept\n"
              "level-name=world\n"
              "max-players=+8\n"
              "motd=\\ centred \\u00a7a\n"
              "server-port=25566\n"
              "view-distance=08\n");
    const auto stored = load_server_config(dir);
    ASSERT_TRUE(stored) << stored.error();
    EXPECT_EQ(stored->name, "Renamed");
    EXPECT_EQ(stored->memory_mb, 4096);
    // The configuration held in memory has to follow the file, or the running app would go on
    // showing the old name.
    EXPECT_EQ(state.data->lock()->config->name, "Renamed");
    EXPECT_FALSE(busy());

    ASSERT_TRUE(save({}, 2048, "Again"));  // nothing edited: still rewritten and stored
    // This save reads the output of the first one. The header is followed directly by the first
    // key, so the old header was dropped like other comments and not doubled.
    EXPECT_TRUE(properties().starts_with("# Managed by RUVO Local Hosting\ncustom\\ key=kept\n"));
    EXPECT_EQ(load_server_config(dir)->name, "Again");
}

TEST_F(ServerSettingsTest, RefusalsWriteNothing) {
    // Most values sit just past a limit: 101 players where 100 pass, -2 where -1 passes, 121
    // characters where 120 pass. Choices and booleans are case-sensitive. One refused key stops
    // the whole save, so the good "motd" beside "server-port" is not written either. Whether a key
    // may be edited also depends on the version: "pvp" is accepted for 1.21.4 and refused for
    // 1.21.9.
    const struct {
        const char* version;
        Map edits;
        std::uint16_t memory;
        std::string name;
        std::string error;
    } cases[] = {
        {"1.21.4", {{"max-players", "101"}}, 4096, "X", "Invalid value for Player limit."},
        {"1.21.4", {{"difficulty", "Hard"}}, 4096, "X", "Invalid value for Difficulty."},
        {"1.21.4", {{"network-compression-threshold", "-2"}}, 4096, "X", "Invalid value for Network compression threshold."},
        {"1.21.4", {{"motd", std::string(121, 'm')}}, 4096, "X", "Invalid value for Server description."},
        {"1.21.4", {{"motd", "two\nlines"}}, 4096, "X", "Invalid value for Server description."},
        {"1.21.4", {{"pvp", "True"}}, 4096, "X", "Invalid value for Player versus player."},
        {"1.21.4", {{"max-players", "8.0"}}, 4096, "X", "Invalid value for Player limit."},
        {"1.21.4", {{"max-players", " 8"}}, 4096, "X", "Invalid value for Player limit."},
        // The first bad key in byte order is named: "difficulty" before "max-players".
        {"1.21.4", {{"max-players", "0"}, {"difficulty", "x"}}, 4096, "X", "Invalid value for Difficulty."},
        {"1.21.4", {{"motd", "ok"}, {"server-port", "1"}}, 4096, "X", std::string(property_not_editable_text)},
        {"1.21.4", {{"level-name", "other"}}, 4096, "X", std::string(property_not_editable_text)},
        {"1.21.9", {{"pvp", "true"}}, 4096, "X", std::string(property_not_editable_text)},
        // Memory and name are checked before server.properties is read.
        {"1.21.4", {{"max-players", "101"}}, 511, "X", "Choose 512\u2013" "8192 MB of memory and a valid local port."},
        {"1.21.4", {}, 8193, "X", "Choose 512\u2013" "8192 MB of memory and a valid local port."},
        {"1.21.4", {}, 4096, "", "Choose a server name with 1\u2013" "48 characters."},
    };
    for (const auto& c : cases) {
        // Laid out again for each case, since the version decides which keys may be edited.
        lay_out(c.version);
        const auto before = config();
        EXPECT_EQ(error_of(save(c.edits, c.memory, c.name)), c.error) << c.version << " " << c.error;
        EXPECT_EQ(properties(), original_properties) << c.error;
        EXPECT_EQ(config(), before) << c.error;
        // The refusal has to give the server back, or the next case would be answered with the
        // busy error instead of its own.
        EXPECT_FALSE(busy());
    }
}

TEST_F(ServerSettingsTest, AcceptsTheEdgesOfEachKind) {
    lay_out("1.21.4");
    // The accepted side of the limits refused above. The description is 119 letters and one
    // accented letter: 120 characters but 121 bytes in UTF-8, so the limit does not count bytes.
    const Map edits = {{"max-players", "100"},
                       {"network-compression-threshold", "-1"},
                       {"difficulty", "hard"},
                       {"motd", std::string(119, 'm') + "\u00e9"},
                       {"pvp", "false"}};
    ASSERT_TRUE(save(edits));
    ASSERT_TRUE(save({{"motd", ""}}));
    // An empty value stays as a line of its own and does not remove the key. The newlines on both
    // sides keep a longer key or value from matching.
    EXPECT_NE(properties().find("\nmotd=\n"), std::string::npos) << properties();
}

TEST_F(ServerSettingsTest, UnreadableFilesAndAHeldGuardStopIt) {
    lay_out("1.21.4");
    {
        // Held only to the end of this block; the saves below would otherwise get the same answer
        // and never reach the broken files.
        auto held = ensure_server_stopped(state);
        ASSERT_TRUE(held);
        EXPECT_EQ(error_of(save({})), stop_server_first_text);
    }
    // Half of a surrogate pair. Reading fails even with no edits, and the name stays "Friends"
    // because nothing is stored before the properties have been read.
    temp.write("server/server.properties", "motd=\\ud83d\n");
    EXPECT_EQ(error_of(save({})), "Invalid property surrogate pair.");
    EXPECT_EQ(load_server_config(dir)->name, "Friends");
    // The properties are still broken here, so this answer also shows that the configuration is
    // read first.
    temp.write("server/ruvo-server.json", "{");
    EXPECT_EQ(error_of(save({})), config_invalid_text);
    EXPECT_FALSE(busy());
}

}  // namespace
}  // namespace ruvo::server
