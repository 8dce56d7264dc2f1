// The player's decision on a parked request, on a real server folder: the copy, the re-checks,
// failures that keep the request, and approvals that race.

#include <thread>

#include <gtest/gtest.h>

#include "bridge_fixture.hpp"
#include "hosting/bridge/world_import_decision.hpp"
#include "server/state/operation_guard.hpp"
#include "server/worlds/world_commands.hpp"
#include "support/result_text.hpp"

namespace ruvo::hosting::testing {
namespace {

using test::error_of;

// Puts requests into the slot directly and decides on them by function call, so neither the
// receiver nor the token plays a part.
class WorldImportDecision : public BridgeFixture {
protected:
    void SetUp() override {
        install_server();
        save_world("Survival");
    }
    // Skips the checks the HTTP route makes before it parks an offer. If the slot refuses, the
    // failure is recorded and std::get throws, so no test goes on without a request.
    PendingWorldImport park(std::string display_name = "From the game", std::string folder = "Survival") {
        auto parked = slot->offer("local", std::move(folder), std::move(display_name));
        EXPECT_TRUE(std::holds_alternative<PendingWorldImport>(parked));
        return std::get<PendingWorldImport>(parked);
    }
    // Turns the result into text, "(success)" or the error's message, so both outcomes are
    // compared the same way.
    std::string decide(std::string_view id, bool approve) {
        return error_of(decide_world_import(*app, *state, *slot, id, approve));
    }
    // Keeps the order of the listing, because one test reads the active world from the first
    // place.
    std::vector<std::string> world_names() {
        std::vector<std::string> names;
        auto worlds = server::local_server_worlds(*app);
        EXPECT_TRUE(worlds) << worlds.error();
        if (worlds)
            for (const auto& world : *worlds) names.push_back(world.name);
        return names;
    }
};

TEST_F(WorldImportDecision, WithoutThatRequestADeclineAndAnApprovalSayItIsGone) {
    EXPECT_EQ(slot->pending(), std::nullopt);
    EXPECT_EQ(decide(std::string(64, 'a'), false), "World import request is no longer available.");
    EXPECT_EQ(decide(std::string(64, 'a'), true), "World import request expired.");

    // The same two answers are expected while another request is parked. The made-up id has the
    // length of a real one, so it differs in its content only.
    const auto current = park();
    EXPECT_EQ(decide(std::string(64, 'a'), false), "World import request is no longer available.");
    EXPECT_EQ(decide(std::string(64, 'a'), true), "World import request expired.");
    EXPECT_EQ(slot->pending(), current) << "another id leaves the current request alone";
}

TEST_F(WorldImportDecision, AnApprovalCopiesTheWorldUnderItsNameAndRemovesTheRequest) {
    // As a path, this name would lead to an "x" beside the server folder, or inside it if joined
    // to a folder one level down. Both places are checked below.
    const auto request = park("../x");
    EXPECT_EQ(decide(request.id, true), "(success)");
    EXPECT_EQ(slot->pending(), std::nullopt);
    EXPECT_EQ(world_names().front(), "../x") << "the copy becomes the active world";
    for (const auto& entry : std::filesystem::directory_iterator(server_dir()))
        EXPECT_NE(entry.path().filename(), "x");
    EXPECT_FALSE(std::filesystem::exists(server_dir().parent_path() / "x")) << "the name never makes a path";
    EXPECT_TRUE(std::filesystem::exists(saves() / "Survival" / "level.dat")) << "a copy, not a move";
    EXPECT_EQ(decide(request.id, true), "World import request expired.");
}

TEST_F(WorldImportDecision, AFailedApprovalKeepsTheRequestForALaterTry) {
    const auto request = park();
    {
        // The result is kept for the length of the block and holds the server's files as busy. It
        // is released at the closing brace, or the later approvals would meet the same refusal.
        auto busy = server::ensure_server_stopped(*state);
        ASSERT_TRUE(busy);
        EXPECT_EQ(decide(request.id, true), "Stop the server and wait for it to finish before changing its files.");
    }
    EXPECT_EQ(slot->pending(), request);
    // The world was there when the request was parked, so the approval has to look for it again.
    // Once it is back, the same id succeeds.
    std::filesystem::rename(saves() / "Survival", saves() / "Moved");
    EXPECT_EQ(decide(request.id, true), "Requested Java world was not found in the active game directory.");
    std::filesystem::rename(saves() / "Moved", saves() / "Survival");
    EXPECT_EQ(decide(request.id, true), "(success)");
    EXPECT_EQ(slot->pending(), std::nullopt);
}

TEST_F(WorldImportDecision, AReplacedServerRefusesTheApprovalButTheDeclineStillWorks) {
    const auto request = park();
    auto config = server::load_server_config(server_dir());
    ASSERT_TRUE(config);
    // The request was parked for "local", and the configuration is read again at the approval, so
    // the new id is noticed.
    config->id = "another";
    ASSERT_TRUE(server::write_server_config(server_dir(), *config));
    EXPECT_EQ(decide(request.id, true), "Requested server has changed.");
    EXPECT_EQ(slot->pending(), request);
    // A decline copies nothing: it needs neither the saves nor a matching server, and the player
    // can still get rid of the request.
    std::filesystem::remove_all(saves());
    EXPECT_EQ(decide(request.id, false), "(success)");
    EXPECT_EQ(slot->pending(), std::nullopt);
}

TEST_F(WorldImportDecision, WhileClosingNeitherDecisionTouchesTheRequest) {
    const auto request = park();
    // The flag is set after parking, so there is a real request that both decisions have to leave
    // in place.
    state->closing->store(true);
    EXPECT_EQ(decide(request.id, false), "RUVO is closing.");
    EXPECT_EQ(decide(request.id, true), "RUVO is closing.");
    EXPECT_EQ(slot->pending(), request);
}

// Mended: a double click used to import the world twice.
TEST_F(WorldImportDecision, TwoApprovalsAtOnceImportTheWorldOnce) {
    const auto request = park();
    std::string first, second;
    {
        // Each thread writes its own string, and both are joined at the end of the block before
        // the strings are read.
        std::jthread a([&] { first = error_of(approve_world_import(*app, *state, *slot, request.id)); });
        std::jthread b([&] { second = error_of(approve_world_import(*app, *state, *slot, request.id)); });
    }
    std::vector<std::string> answers{first, second};
    // Either thread may win. Sorting puts "(success)" first, since the bracket comes before
    // letters, and makes the comparison independent of the winner.
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(answers, (std::vector<std::string>{"(success)", "World import request expired."}));
    const auto names = world_names();
    // The answers alone would not show a second copy, so the worlds on disk are counted as well.
    EXPECT_EQ(std::count(names.begin(), names.end(), "From the game"), 1);
}

}  // namespace
}  // namespace ruvo::hosting::testing
