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

// Killed between the swap's two renames: no server folder, the previous one beside it.
TEST_F(RestoreKillCall, StartMovesThePreviousFolderBackEvenAfterAKilledRecovery) {
    lay_out("before-restore-1", "old");
    lay_out("restore-stage-1", "restored");
    write_journal();

    const auto killed = start({"--kill-at", "restore:recovery-moved-back"});
    EXPECT_EQ(killed.code, -1) << killed.out << killed.err;  // ended by SIGKILL
    EXPECT_EQ(world(), "old");
    EXPECT_TRUE(fs::exists(journal()));

    const auto started = start();
    EXPECT_EQ(started.out.find("restore"), std::string::npos) << started.out;
    EXPECT_EQ(world(), "old");
    EXPECT_FALSE(fs::exists(journal()));
}

// Killed after both renames: the restored folder in place, the journal still there.
TEST_F(RestoreKillCall, StartKeepsARestoredFolderAndClearsTheJournal) {
    lay_out("local", "restored");
    lay_out("before-restore-1", "old");
    write_journal();

    const auto started = start();
    EXPECT_EQ(started.out.find("restore"), std::string::npos) << started.out;
    EXPECT_EQ(world(), "restored");
    EXPECT_FALSE(fs::exists(journal()));
}

}  // namespace
}  // namespace ruvo::tools
