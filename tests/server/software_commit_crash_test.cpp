// A software change's commit killed after each of its steps, or its recovery killed part-way,
// and then the first status: the server is the old software with its world or the new software
// with the world chosen for it, never the old software on the new one's world.

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "backup_fixture.hpp"
#include "killed_at.hpp"
#include "server/config/server_config.hpp"
#include "server/software/local_server_status.hpp"
#include "server/software/software_install.hpp"
#include "server/software/software_journal.hpp"
#include "server/software/software_worlds.hpp"
#include "server/worlds/world_record.hpp"
#include "support/result_text.hpp"
#include "worlds_server_fixture.hpp"

namespace ruvo::test {
namespace {

namespace fs = std::filesystem;
namespace step = server::software::software_steps;

// A vanilla server about to become Paper, its runtime already in place as the installation
// leaves it before the commit.
struct SoftwareBench {
    // played: the selected world has level.dat, so Paper gets a copy of it; otherwise the
    // world only has its record, which the commit stamps with the new software.
    explicit SoftwareBench(bool played) {
        server.properties({{"level-name", "world"}, {"motd", "kept"}});
        if (played) server.world("world", "Valley");
        else server.record("world", {.id = "world", .name = "Fresh", .engine = "vanilla"});
        temp.write("servers/local/runtime-" + std::string(64, 'e') + "/server.jar", "paper");
        auto prepared = server::software::prepare_world_for_software(server.dir(), "paper");
        EXPECT_TRUE(prepared) << prepared.error();
        copy = prepared.value_or(std::nullopt);
        EXPECT_EQ(copy.has_value(), played);
        before = backup_tree_digest(server.dir());
    }

    server::ServerConfig next() const {
        auto config = *server::load_server_config(server.dir());
        config.engine = "paper";
        config.runtime = server::RuntimeConfig{.args = {"-jar", "runtime-" + std::string(64, 'e') + "/server.jar"}};
        return config;
    }

    Result<void> commit() const { return server::software::commit_server_software(server.dir(), next(), copy); }

    server::LocalServerStatus first_status() {
        return server::local_server_state_snapshot(state, server.dir());
    }

    // The software that runs and the software its selected world was made or stamped for.
    std::pair<std::string, std::string> engines() const {
        const auto world = server.properties().at("level-name");
        const auto record = server::read_world_record(server / world);
        return {server::load_server_config(server.dir())->engine, record && *record ? (*record)->engine : "none"};
    }

    TempDir temp;
    LocalServerFolder server{temp};
    std::optional<std::string> copy;
    BackupTreeDigest before;
    server::LocalServerState state;
};

struct CommitKill {
    std::string_view step;
    bool committed;  // whether the first status finds the new software
    friend void PrintTo(const CommitKill& kill, std::ostream* out) { *out << kill.step; }
};

class SoftwareCommitKillTest : public ::testing::TestWithParam<CommitKill> {};

TEST_P(SoftwareCommitKillTest, TheFirstStatusFindsTheOldServerOrTheNewOne) {
    for (const bool played : {true, false}) {
        SoftwareBench bench(played);
        ASSERT_TRUE(killed_at(step::journal, GetParam().step, [&] { (void)bench.commit(); })) << played;
        const auto status = bench.first_status();
        EXPECT_EQ(status.phase, "stopped") << status.message.value_or("");
        EXPECT_FALSE(server::software::software_journal_exists(bench.server.dir()));
        if (!GetParam().committed) {
            EXPECT_EQ(backup_tree_digest(bench.server.dir()), bench.before) << played;
            continue;
        }
        EXPECT_EQ(bench.engines(), (std::pair<std::string, std::string>{"paper", "paper"})) << played;
        if (played) {
            EXPECT_EQ(bench.server.properties().at("level-name"), *bench.copy);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, SoftwareCommitKillTest,
                         ::testing::Values(CommitKill{step::journal_written, false}, CommitKill{step::world_chosen, false},
                                           CommitKill{step::config_written, false},
                                           CommitKill{step::journal_removed, true}),
                         [](const auto& param_info) {
                             std::string name(param_info.param.step);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

class SoftwareRecoveryKillTest : public ::testing::TestWithParam<int> {};

// The world's record, server.properties and ruvo-server.json are kept: three files to write back.
TEST_P(SoftwareRecoveryKillTest, ARecoveryKilledPartWayIsFinishedByTheNext) {
    SoftwareBench bench(false);
    ASSERT_TRUE(killed_at(step::journal, step::config_written, [&] { (void)bench.commit(); }));
    ASSERT_EQ(bench.engines(), (std::pair<std::string, std::string>{"paper", "paper"}));
    const std::string restored = std::string(step::restored) + std::to_string(GetParam());
    ASSERT_TRUE(killed_at(step::journal, restored,
                          [&] { (void)server::software::recover_software_commit(bench.server.dir()); }));
    EXPECT_EQ(bench.first_status().phase, "stopped");
    EXPECT_EQ(backup_tree_digest(bench.server.dir()), bench.before);
}

INSTANTIATE_TEST_SUITE_P(WrittenBack, SoftwareRecoveryKillTest, ::testing::Range(1, 4));

TEST(SoftwareCommit, AFailedWorldStepPutsEverythingBack) {
    SoftwareBench bench(true);
    // The copy is gone by the time it is selected.
    fs::remove_all(bench.server / *bench.copy);
    const auto before = backup_tree_digest(bench.server.dir());
    EXPECT_NE(error_of(bench.commit()), "(success)");
    EXPECT_EQ(backup_tree_digest(bench.server.dir()), before);
}

TEST(SoftwareCommit, JournalsThatCannotBeTrustedAreNotActedOn) {
    const struct {
        const char* name;
        std::string journal;
        std::string text;
    } cases[] = {
        {"not JSON", "[", std::string(server::software::invalid_software_journal_text)},
        {"not base64", R"([{"path":"server.properties","bytes":"%%%"}])",
         std::string(server::software::invalid_software_journal_text)},
        {"a path outside", R"([{"path":"../elsewhere","bytes":""}])", "Invalid server file or folder name."},
        // The second file's check fails: the first is not written back either.
        {"a bad path second", R"([{"path":"server.properties","bytes":""},{"path":"../x","bytes":""}])",
         "Invalid server file or folder name."},
    };
    for (const auto& c : cases) {
        SoftwareBench bench(false);
        bench.temp.write("servers/local/ruvo-software-transaction.json", c.journal);
        const auto before = backup_tree_digest(bench.server.dir());
        const auto status = bench.first_status();
        EXPECT_EQ(status.phase, "error") << c.name;
        EXPECT_EQ(status.message.value_or(""), c.text) << c.name;
        EXPECT_EQ(backup_tree_digest(bench.server.dir()), before) << c.name;
    }
}

}  // namespace
}  // namespace ruvo::test
