// An interrupted restore met by local_server_start through ruvo-call: the start's recovery
// keeps one whole server folder and clears the journal, also when the recovery itself is killed
// part-way (--kill-at) and the next start finishes it.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "ruvo_call_child.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::tools {
namespace {

namespace fs = std::filesystem;

constexpr const char* server_config =
    R"({"id":"local","name":"Test","version":"1.21.4","memory_mb":1024,"java_major":21,)"
    R"("jar_sha1":"0123456789abcdef0123456789abcdef01234567","port":25566,"engine":"vanilla"})";

class RestoreKillCall : public test::TempDirTest {
protected:
    fs::path servers() const { return temp / "RUVO/servers"; }
    fs::path server() const { return servers() / "local"; }
    fs::path journal() const { return servers() / "restore-local.json"; }

    // A server folder as `folder` under the servers folder, marked with `world` content.
    void lay_out(const std::string& folder, const std::string& world) const {
        temp.write("RUVO/servers/" + folder + "/ruvo-server.json", server_config);
        temp.write("RUVO/servers/" + folder + "/world/level.dat", world);
    }
    void write_journal() const {
        temp.write("RUVO/servers/restore-local.json", R"({"stage":"restore-stage-1","previous":"before-restore-1"})");
    }
    call_child::RuvoCallOutcome start(std::vector<std::string> prefix = {}) const {
        prefix.insert(prefix.end(), {"local_server_start", "{}"});
        return call_child::run_ruvo_call(temp.path(), std::move(prefix));
    }
    std::string world() const { return test::TempDir::read(server() / "world/level.dat"); }
};

// What a restore killed at a step of its swap leaves, met by the start, whose own recovery may
// be killed at one of its steps first.
struct Interruption {
    const char* name;
    const char* server_folder;  // the folder holding the "old" world, or none
    bool restored_in_place;     // the stage already became the server folder
    const char* recovery_kill;  // a step of the first start's recovery, or none
    const char* kept;           // the world the server folder holds at the end
};

class RestoreKillCallTable : public RestoreKillCall, public ::testing::WithParamInterface<Interruption> {};

TEST_P(RestoreKillCallTable, StartKeepsOneWholeServerFolderAndClearsTheJournal) {
    const auto& row = GetParam();
    if (row.restored_in_place) {
        lay_out("local", "restored");
        lay_out("before-restore-1", "old");
    } else {
        lay_out(row.server_folder, "old");
        lay_out("restore-stage-1", "restored");
    }
    write_journal();
    if (row.recovery_kill) {
        const auto killed = start({"--kill-at", std::string("restore:") + row.recovery_kill});
        EXPECT_EQ(killed.code, -1) << killed.out << killed.err;  // ended by SIGKILL
        EXPECT_EQ(world(), row.kept);
    }
    const auto started = start();
    EXPECT_EQ(started.out.find("restore"), std::string::npos) << started.out;
    EXPECT_EQ(world(), row.kept);
    EXPECT_FALSE(fs::exists(journal()));
}

const Interruption interruptions[] = {
    {"journal_written", "local", false, nullptr, "old"},
    {"between_the_renames", "before-restore-1", false, nullptr, "old"},
    {"between_the_renames_recovery_moved_back", "before-restore-1", false, "recovery-moved-back", "old"},
    {"between_the_renames_recovery_checked", "before-restore-1", false, "recovery-checked", "old"},
    {"between_the_renames_recovery_journal_removed", "before-restore-1", false, "recovery-journal-removed", "old"},
    {"after_both_renames", nullptr, true, nullptr, "restored"},
    {"after_both_renames_recovery_checked", nullptr, true, "recovery-checked", "restored"},
};

INSTANTIATE_TEST_SUITE_P(Rows, RestoreKillCallTable, ::testing::ValuesIn(interruptions),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace ruvo::tools
