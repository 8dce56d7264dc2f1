// Player lists edited by the player command, and the profile lookup it rests on, against an
// https fake of the profile API and, for a running server, the FakeServer.

#include "server/admin/player_command.hpp"

#include <gtest/gtest.h>

#include "core/runtime.hpp"

#include "server/admin/profile_lookup.hpp"
#include "server/files/player_lists.hpp"
#include "server/process/server_start.hpp"
#include "server/state/operation_guard.hpp"
#include "server/state/server_control.hpp"
#include "support/fake_http_server.hpp"
#include "support/fake_server.hpp"
#include "support/peers/game_peers.hpp"
#include "support/recording_app_handle.hpp"
#include "support/result_text.hpp"
#include "support/runtime_task.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"
#include "support/zip_fixtures.hpp"
#include "leaves_no_server.hpp"

namespace ruvo::server {
namespace {

namespace fs = std::filesystem;
using test::error_of;
using test::FakeResponse;

// Upper case without dashes, so the owner test also shows that a stored account id ends up in the
// lists in lower-case dashed form.
constexpr const char* owner_id = "0F3A9C2E7B414D5A9E8F112233445566";
constexpr const char* steve_id = "8667ba71b85a4004af54457a9734eed7";

// The profile API as api.mojang.com on port 443.
class ProfileApiTest : public test::TempDirTest {
protected:
    // The route is keyed by the name as it is asked for, while the body carries the profile's own
    // spelling. A test can therefore ask for "koodog" and be told "KooDog".
    void answer(std::string name, FakeResponse response) {
        api.route("GET", "/users/profiles/minecraft/" + name, std::move(response));
    }
    static FakeResponse json(std::string body) { return {.status = 200, .body = std::move(body)}; }
    std::size_t requests() const { return api.requests().size(); }

    // Must stay above endpoints, whose lambda reads it. Members are built in this order and
    // destroyed in reverse, so the endpoints go before the fake server they point at.
    test::FakeHttpServer api{{.https = true, .hosts = {"api.mojang.com"}, .default_port = true}};
    // Closing comes first because it touches every endpoint; run last, it would undo the two
    // settings that lead to the fake.
    test::ScopedEndpoints endpoints{[this](core::http::Endpoints& e) {
        test::close_every_endpoint(e);
        api.apply_to(e);
        e.mojang_api = api.origin();
    }};
};

TEST_F(ProfileApiTest, ReadsTheProfileOrSaysWhyNot) {
    const std::string not_found(profile_not_found_text);
    // Each row holds one answer and its outcome. The first id has upper case and dashes in odd
    // places, yet comes out as the canonical lower-case form. An answer without a name counts as
    // not found, a missing id has an error of its own, and a 31-digit id or one containing "g" is
    // invalid. A 17-letter name spoils the whole response. Statuses 404 and 204 both mean that no
    // such player exists, while 500 and 429 are reported with their status text.
    const struct {
        const char* name;
        FakeResponse response;
        std::string uuid_or_error;  // a uuid: found, with the name `found_name`
        std::string found_name;
    } cases[] = {
        {"steve_01", json(R"({"id":"8667BA71-B85A4004-AF54-457A9734EED7","name":"Steve_01","legacy":true})"),
         "8667ba71-b85a-4004-af54-457a9734eed7", "Steve_01"},
        {"NoName", json(R"({"id":"8667ba71b85a4004af54457a9734eed7","path":"x"})"), not_found, ""},
        {"ArrayAnswer", json(R"([{"name":"ArrayAnswer"}])"), not_found, ""},
        {"NoId", json(R"({"name":"NoId"})"), "Missing profile ID.", ""},
        {"ShortId", json(R"({"name":"ShortId","id":"8667ba71b85a4004af54457a9734eed"})"), "Invalid Minecraft profile ID.", ""},
        {"BadHex", json(R"({"name":"BadHex","id":"g667ba71b85a4004af54457a9734eed7"})"), "Invalid Minecraft profile ID.", ""},
        {"LongName", json(R"({"name":"ABCDEFGHIJKLMNOPQ","id":"8667ba71b85a4004af54457a9734eed7"})"), "Invalid profile response.", ""},
        {"Unknown", {.status = 404, .body = R"({"errorMessage":"Couldn't find any profile with name Unknown"})"}, not_found, ""},
        {"OldUnknown", {.status = 204}, not_found, ""},
        {"Broken", {.status = 500}, "Download provider returned an error: 500 Internal Server Error", ""},
        {"Busy", {.status = 429}, "Download provider returned an error: 429 Too Many Requests", ""},
        {"NotJson", json("<html></html>"), "Provider metadata could not be read.", ""},
    };
    // Every row asks for a different name, so the routes of earlier rows can stay registered
    // without answering a later one.
    for (const auto& c : cases) {
        answer(c.name, c.response);
        const auto found = lookup_player_profile_blocking(c.name);
        if (!c.found_name.empty()) {
            ASSERT_TRUE(found) << c.name << ": " << found.error();
            EXPECT_EQ(*found, (Player{.uuid = c.uuid_or_error, .name = c.found_name})) << c.name;
        } else {
            EXPECT_EQ(error_of(found), c.uuid_or_error) << c.name;
        }
    }
}

// The names fail on a dash, on being empty, on having 17 letters, on a space and on a letter
// outside ASCII.
TEST_F(ProfileApiTest, AnInvalidNameAsksNothing) {
    for (const auto* name : {"Steve-01", "", "ABCDEFGHIJKLMNOPQ", "Steve 01", "St\u00e9ve"}) {
        EXPECT_EQ(error_of(lookup_player_profile_blocking(name)), invalid_username_text) << name;
    }
    // Checked before the valid lookup below, which does make a request. Zero here proves that the
    // name is tested before the network is used.
    EXPECT_EQ(requests(), 0u);
    answer("Steve", json(R"({"id":"8667ba71b85a4004af54457a9734eed7","name":"Steve"})"));
    std::string steve = "Steve";  // the coroutine's own type: g++ 12 may destroy a converted copy twice
    const auto command = test::run_on_runtime(local_server_player_profile(steve));
    ASSERT_TRUE(command) << command.error();
    // The same lookup through the coroutine command. Just uuid and name are written, with no level
    // or other list field, and the undashed id has gained its dashes.
    EXPECT_EQ(json::write_record_compact(*command), R"({"uuid":"8667ba71-b85a-4004-af54-457a9734eed7","name":"Steve"})");
}

// The text is 25 characters long, as in "2020-12-15 17:20:34 +0100": 19 for date and time, a
// space, and 5 for the offset. Index 4 is therefore the first dash and index 13 the first colon.
TEST(BanTime, IsLocalTimeWithItsOffset) {
    // The tool's output ends in a newline, which substr(0, 5) below cuts off. Both sides use the
    // machine's own time zone, so the test holds wherever it runs.
    const auto offset = test::run_tool_ok({"date", "+%z"});
    const auto text = ban_time_text(std::time(nullptr));
    ASSERT_EQ(text.size(), 25u) << text;
    EXPECT_EQ(text.substr(19), " " + offset.substr(0, 5));
    EXPECT_EQ(text[4], '-');
    EXPECT_EQ(text[13], ':');
}

TEST(OperatorLevel, ReadsTheServersSettingOrFour) {
    // The value must be a whole number that fits in 8 bits: "255" is kept, while "256" falls back
    // to 4. A leading plus is accepted and a leading blank is not.
    const struct {
        std::optional<std::string> value;
        std::uint8_t level;
    } cases[] = {{std::nullopt, 4}, {"2", 2}, {"+3", 3}, {"0", 0}, {"255", 255}, {"256", 4}, {"four", 4}, {" 2", 4}, {"", 4}};
    for (const auto& c : cases) {
        std::map<std::string, std::string> properties;
        // An absent key and an empty value are different inputs, so nullopt leaves the map empty
        // instead of storing "". Both give 4.
        if (c.value) properties["op-permission-level"] = *c.value;
        EXPECT_EQ(default_operator_level(properties), c.level) << c.value.value_or("(absent)");
    }
}

// The command on a stopped server with the published lists copied in.
class PlayerCommandTest : public ProfileApiTest {
protected:
    // The directory has to exist before the copies, since copy_file does not create parent
    // directories. Tests start from these fixture lists, so the names and orders they expect come
    // from there.
    void SetUp() override {
        fs::create_directories(server_dir);
        for (const auto* file : {"whitelist.json", "ops.json", "banned-players.json"}) {
            fs::copy_file(fs::path(RUVO_SHARED_FIXTURES) / "server" / file, server_dir / file);
        }
        temp.write("servers/local/server.properties", "op-permission-level=4\n");
    }
    // Writes a store with one account that is also the active one. The doubled braces are how fmt
    // prints a literal brace.
    void sign_in(std::string_view username) {
        temp.write("accounts.json", fmt::format(R"({{"active_account_id":"{}","accounts":[{{"id":"{}","username":"{}"}}]}})",
                                                owner_id, owner_id, username));
    }
    // Runs the coroutine to its end and returns its result, so a test can look at the files
    // straight afterwards. Level matters for administrators; the other lists are called with the
    // default 0 or with values that would be out of range there.
    Result<void> player(std::string list, std::string name, bool add, std::uint8_t level = 0) {
        const std::shared_ptr<core::AppHandle> handle = app;
        return test::run_on_runtime(local_server_player(handle, state, std::move(list), std::move(name), add, level));
    }
    std::string file(std::string_view name) { return test::TempDir::read(server_dir / name); }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. An unreadable
    // list therefore records a failure and yields an empty vector.
    std::vector<std::string> names(std::string_view file_name) {
        std::vector<std::string> out;
        const auto players = read_player_list(server_dir / file_name);
        EXPECT_TRUE(players) << players.error();
        if (players) {
            for (const auto& p : *players) out.push_back(p.name);
        }
        return out;
    }

    // Shares the temp directory with server_dir, so the command finds servers/local and
    // accounts.json where the tests write them.
    std::shared_ptr<test::RecordingAppHandle> app = std::make_shared<test::RecordingAppHandle>(temp.path());
    fs::path server_dir = temp / "servers" / "local";
    LocalServerState state;
};

TEST_F(PlayerCommandTest, ChecksComeInOrderAndRefuseBeforeAnyChange) {
    // The first row has two faults, a list name in the wrong case and a dash in the player name.
    // The list error wins, so the list is checked first. Administrators need a level from 1 to 4
    // when adding, and level 5 is refused even for a removal.
    const struct {
        const char* list;
        const char* name;
        bool add;
        std::uint8_t level;
        const char* error;
    } cases[] = {
        {"Whitelist", "Steve-1", true, 0, "Unknown player list."},
        {"administrators", "Steve", true, 0, "Invalid player or permission level."},
        {"administrators", "Steve", false, 5, "Invalid player or permission level."},
        {"whitelist", "ABCDEFGHIJKLMNOPQ", true, 0, "Invalid player or permission level."},
        {"banned", "", true, 0, "Invalid player or permission level."},
        {"banned", "a b", false, 0, "Invalid player or permission level."},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(player(c.list, c.name, c.add, c.level)), c.error) << c.list << " " << c.name;
    {
        // The guard is held until the closing brace, which makes the server state busy. A valid
        // removal is then refused, and the level 9 goes unmentioned because the whitelist has no
        // levels. Once the guard is released, the closing check below is met on its own.
        auto held = ensure_server_stopped(state);  // a backup, say
        ASSERT_TRUE(held);
        EXPECT_EQ(error_of(player("whitelist", "KooDog", false, 9)), stop_server_first_text);
    }
    state.closing->store(true);
    EXPECT_EQ(error_of(player("whitelist", "KooDog", false)), closing_text);
    // After all the refusals the list is as it was copied in, no profile was requested and the
    // busy flag is clear.
    EXPECT_EQ(names("whitelist.json"), (std::vector<std::string>{"KooDog", "Happypig375"}));
    EXPECT_EQ(requests(), 0u);
    EXPECT_FALSE(state.data->lock()->busy);
}

TEST_F(PlayerCommandTest, ABanKeepsTheOldEntriesAndAddsAFullRecordAtTheEnd) {
    answer("steve", json(fmt::format(R"({{"id":"{}","name":"Steve"}})", steve_id)));
    // Level 200 would be refused for administrators; a ban ignores it.
    ASSERT_TRUE(player("banned", "steve", true, 200));
    const auto written = file("banned-players.json");
    const auto offset = test::run_tool_ok({"date", "+%z"}).substr(0, 5);
    // The inner search finds the reason, which only the new entry has, and the outer one goes
    // forward from there, because "created" follows "reason" in a record. If the reason is
    // missing, the outer search starts at npos and also fails, so the assertion below catches
    // both.
    const auto created_at = written.find("\"created\": \"", written.find("Banned by the server owner"));
    ASSERT_NE(created_at, std::string::npos) << written;
    // The searched text is 12 characters long, so adding 12 lands on the first digit of the
    // 25-character time.
    const auto created = written.substr(created_at + 12, 25);
    EXPECT_TRUE(created.ends_with(" " + offset)) << created;
    // Ends with a comma, since each old entry is followed by another one.
    const std::string old_entry = R"(  {
    "uuid": "%s",
    "name": "%s",
    "reason": "The Ban Hammer has spoken!",
    "created": "%s",
    "source": "%s",
    "expires": "forever"
  },
)";
    auto entry = [&](const char* uuid, const char* name, const char* when, const char* source) {
        std::string text = old_entry;
        // Each pass fills the first "%s" still left, so the parts must be listed in the order of
        // the template: uuid, name, created, source.
        for (const char* part : {uuid, name, when, source}) text.replace(text.find("%s"), 2, part);
        return text;
    };
    const std::string verzion = "\u00a7x\u00a7f\u00a7f\u00a75\u00a7c\u00a75\u00a7cverzion\u00a7r";
    // Compares the whole text, which fixes the entry order, the two-space indent and the absence
    // of a final newline. The new entry's time is taken from the file itself, because the second
    // of writing cannot be known beforehand.
    EXPECT_EQ(written, "[\n" + entry("d427d18d-499c-4cc5-a795-10681d2f6497", "PinkPorky", "2020-12-15 17:20:34 +0100", "Console") +
                           entry("3b890648-a0f0-45ce-beee-ad22d75d36a1", "Ice_Man_913", "2020-12-16 09:05:33 +0100", "Console") +
                           entry("e1040266-4a66-4889-b95e-0055f363c532", "Hascar", "2020-12-15 21:44:20 +0100", verzion.c_str()) +
                           entry("28d06cf6-c774-482d-949c-82ff2aec569c", "Crustee_Tim", "2020-12-15 21:46:39 +0100", verzion.c_str()) +
                           "  {\n    \"uuid\": \"8667ba71-b85a-4004-af54-457a9734eed7\",\n    \"name\": \"Steve\",\n"
                           "    \"reason\": \"Banned by the server owner\",\n    \"created\": \"" + created +
                           "\",\n    \"source\": \"RUVO\",\n    \"expires\": \"forever\"\n  }\n]");
    EXPECT_FALSE(state.data->lock()->busy);
}

TEST_F(PlayerCommandTest, AnAddedPlayerReplacesTheirEarlierEntryInTheProfilesCase) {
    answer("koodog", json(R"({"id":"67b25814164b482ca76b77b3cda1f6fa","name":"KooDog"})"));
    ASSERT_TRUE(player("whitelist", "koodog", true));
    // KooDog was first in the copied list. The earlier entry is taken out and the new one
    // appended, so the player moves to the end instead of appearing twice.
    EXPECT_EQ(names("whitelist.json"), (std::vector<std::string>{"Happypig375", "KooDog"}));

    answer("Newcomer", json(R"({"id":"00000000000000000000000000000001","name":"Newcomer"})"));
    ASSERT_TRUE(player("administrators", "Newcomer", true, 2));
    const auto ops = *read_player_list(server_dir / "ops.json");
    // For administrators the given level is stored in the entry, and the player limit still
    // applies to them.
    EXPECT_EQ(ops.back(), (Player{.uuid = "00000000-0000-0000-0000-000000000001", .name = "Newcomer", .level = 2,
                                  .bypasses_player_limit = false}));

    // No route exists for this name, so a removal has to work from the list alone. It matches
    // Happypig375 without regard to case and leaves the others in their order.
    ASSERT_TRUE(player("administrators", "happypig375", false, 4));
    EXPECT_EQ(names("ops.json"), (std::vector<std::string>{"KooDog", "BlowBearBear", "SabrinaBaby", "Newcomer"}));
    const auto before = file("whitelist.json");
    // Removing someone who is not listed succeeds and leaves the file's text as it was.
    ASSERT_TRUE(player("whitelist", "NotListed", false));
    EXPECT_EQ(file("whitelist.json"), before);

    fs::remove(server_dir / "whitelist.json");
    ASSERT_TRUE(player("whitelist", "Newcomer", true));  // the first entry makes the file
    EXPECT_EQ(names("whitelist.json"), std::vector<std::string>{"Newcomer"});
}

TEST_F(PlayerCommandTest, TheListHoldsAtMost256) {
    std::vector<Player> full;
    // The index becomes the last 12 hex digits of the id, so P7 has the id ending in 000000000007,
    // the one the profile answer for "p7" gives below.
    for (int i = 0; i < 256; ++i) full.push_back({.uuid = fmt::format("00000000-0000-0000-0000-{:012x}", i), .name = fmt::format("P{}", i)});
    ASSERT_TRUE(write_player_list(server_dir / "whitelist.json", full));
    const auto before = file("whitelist.json");
    answer("Newcomer", json(R"({"id":"ffffffffffffffffffffffffffffffff","name":"Newcomer"})"));
    // This id is not among the 256, so the list would grow to 257. The refusal comes before
    // anything is written.
    EXPECT_EQ(error_of(player("whitelist", "Newcomer", true)), player_list_limit_text);
    EXPECT_EQ(file("whitelist.json"), before);
    answer("p7", json(R"({"id":"00000000000000000000000000000007","name":"P7"})"));
    // A full list still accepts a player it already holds: dropping the old P7 leaves 255, and
    // adding the new one makes 256 again.
    ASSERT_TRUE(player("whitelist", "p7", true));
    EXPECT_EQ(names("whitelist.json").back(), "P7");
    EXPECT_EQ(names("whitelist.json").size(), 256u);
}

TEST_F(PlayerCommandTest, TheOwnerNeedsNoRequest) {
    sign_in("OwnerName");
    // Matches the signed-in account without regard to case. The entry then takes the account's
    // spelling and id, so no profile has to be asked for.
    ASSERT_TRUE(player("administrators", "ownername", true, 4));
    EXPECT_EQ(requests(), 0u);
    EXPECT_EQ(read_player_list(server_dir / "ops.json")->back(),
              (Player{.uuid = "0f3a9c2e-7b41-4d5a-9e8f-112233445566", .name = "OwnerName", .level = 4,
                      .bypasses_player_limit = false}));
    // Removing an unlisted name would otherwise succeed, so the error can only come from the
    // broken account file.
    temp.write("accounts.json", "{");
    EXPECT_FALSE(error_of(player("whitelist", "x", false)).empty()) << "an unreadable account store is an error first";
}

// The running server takes the change as a console line.
class RunningPlayerCommandTest : public LeavesNoServerBehind<PlayerCommandTest> {
protected:
    // Does not call PlayerCommandTest::SetUp, so no list files are copied in. The check further
    // down that banned-players.json does not exist depends on this.
    void SetUp() override {
        if (!test::have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    }
    // Compares the end of each line, so whatever a console line starts with does not matter. The
    // lock is held for the whole scan because the log can grow while the server runs.
    bool has_line(std::string_view line) {
        const auto data = state.data->lock();
        return std::any_of(data->console_log.begin(), data->console_log.end(), [&](const std::string& l) { return l.ends_with(line); });
    }
    // Must be declared before port_variable, which turns it into text. The same number goes into
    // the fake server's layout, so both sides agree on the port.
    std::uint16_t port = test::free_loopback_port();
    test::ScopedEnv port_variable{"RUVO_LOCAL_HOSTING_PORT", std::to_string(port).c_str()};
};

TEST_F(RunningPlayerCommandTest, SendsTheConsoleWordAndChecksTheOperatorLevel) {
    test::lay_out_fake_server(server_dir, {.port = port});
    StartOptions options;
    options.limits.tick = std::chrono::milliseconds(50);
    const std::shared_ptr<core::AppHandle> handle = app;
    auto hosting = std::make_shared<hosting::LocalHostingState>();
    ASSERT_TRUE(test::run_on_runtime(start_local_server(handle, state, hosting, options)));
    // The start call may return before the server is up, so the commands wait for the running
    // phase.
    ASSERT_TRUE(test::wait_until([&] { return state.data->lock()->phase == phase::running; }));

    ASSERT_TRUE(player("banned", "Steve", true));
    ASSERT_TRUE(test::wait_until([&] { return has_line("> ban Steve"); }));
    ASSERT_TRUE(player("banned", "Nobody", false));
    ASSERT_TRUE(test::wait_until([&] { return has_line("> pardon Nobody"); }));
    // The console line "op Steve" has no place for a level, so any level other than the server's
    // own default is refused instead of being silently changed.
    EXPECT_EQ(error_of(player("administrators", "Steve", true, 3)),
              "Use the stopped-server editor to choose a specific permission level.");
    ASSERT_TRUE(player("administrators", "Steve", true, 4));  // the level the server gives new operators
    ASSERT_TRUE(test::wait_until([&] { return has_line("> op Steve"); }));
    EXPECT_FALSE(fs::exists(server_dir / "banned-players.json")) << "the server keeps its own file";
    // Names go to the console as given, without a profile lookup.
    EXPECT_EQ(requests(), 0u);
    ASSERT_TRUE(request_server_stop(state));
    // Busy clears once the server has gone, so the test does not end with one still running.
    ASSERT_TRUE(test::wait_until([&] { return !state.data->lock()->busy; }));
}

}  // namespace
}  // namespace ruvo::server
