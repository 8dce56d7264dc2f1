/*
 * Runs the world commands in-process against a temporary server folder, to check when they may
 * touch files. Selecting, creating, importing and exporting must be refused while the closing flag
 * is set or while another operation holds the claim from ensure_server_stopped, whereas listing
 * works in both states. The fixture gathers the four changing commands in one call, so each state
 * is tested against the same set. A last test checks the texts for a missing data folder and a
 * missing server folder.
 */
#include "server/worlds/world_commands.hpp"

#include <gtest/gtest.h>

#include "server/state/operation_guard.hpp"
#include "support/recording_app_handle.hpp"
#include "support/result_text.hpp"
#include "support/temp_dir.hpp"
#include "worlds_server_fixture.hpp"

namespace ruvo::server {
namespace {

using test::error_of;

class WorldCommands : public test::TempDirTest {
protected:
    test::LocalServerFolder server{temp};
    test::RecordingAppHandle app{temp.path()};
    LocalServerState state;
    std::filesystem::path archive = temp / "export.zip";

    void SetUp() override { server.world("world"); }
    // Every command that changes files, with its answer.
    std::vector<std::string> changing_commands() {
        // A braced list is evaluated from left to right, so the commands run in this order. When
        // they succeed, the import comes after the creation and its world ends up as the active
        // one.
        return {error_of(local_server_select_world(app, state, "world")),
                error_of(local_server_create_world(app, state, "New", "", "minecraft:normal", -64, 384)),
                error_of(local_server_import_world(app, state, (server / "world").string(), "Copy")),
                error_of(local_server_export_world(app, state, "world", archive.string()))};
    }
};

TEST_F(WorldCommands, RefuseWhileClosingAndChangeNothing) {
    state.closing->store(true);
    const auto properties = test::TempDir::read(server / "server.properties");
    for (const auto& answer : changing_commands()) EXPECT_EQ(answer, "RUVO is closing.");
    EXPECT_EQ(test::TempDir::read(server / "server.properties"), properties);
    // The exact listing would reveal a new world as well as a leftover staging folder.
    EXPECT_EQ(test::names_in(server.dir()), (std::vector<std::string>{"ruvo-server.json", "server.jar", "server.properties", "world"}));
    EXPECT_FALSE(std::filesystem::exists(archive));
    EXPECT_TRUE(local_server_worlds(app)) << "the list is read while closing too";
}

TEST_F(WorldCommands, WaitForNoOneButRefuseWhileAnotherOperationHoldsTheFiles) {
    {
        // Holds the claim until the end of this block; the second round of commands can succeed
        // only after it is gone.
        auto other = ensure_server_stopped(state);
        ASSERT_TRUE(other);
        for (const auto& answer : changing_commands())
            EXPECT_EQ(answer, "Stop the server and wait for it to finish before changing its files.");
        EXPECT_TRUE(local_server_worlds(app)) << "the list takes no claim";
    }
    for (const auto& answer : changing_commands()) EXPECT_EQ(answer, "(success)");
    auto worlds = local_server_worlds(app);
    ASSERT_TRUE(worlds);
    // The fixture's world, the created New and the imported Copy.
    EXPECT_EQ(worlds->size(), 3U);
    EXPECT_TRUE(worlds->front().active);
    EXPECT_EQ(worlds->front().name, "Copy");
    EXPECT_TRUE(ensure_server_stopped(state)) << "every command let the claim go";
}

TEST_F(WorldCommands, AnswerTheMissingServerFolderWithItsText) {
    // Built without a path, so there is no data folder to find.
    test::RecordingAppHandle no_data;
    EXPECT_EQ(error_of(local_server_worlds(no_data)), "The application data folder could not be found.");
    std::filesystem::remove_all(server.dir());
    EXPECT_NE(error_of(local_server_worlds(app)).find("No such file"), std::string::npos);
}

}  // namespace
}  // namespace ruvo::server
