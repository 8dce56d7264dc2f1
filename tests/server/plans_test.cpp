// The automation plans: the file's strict reading, the rules and their exact texts, and the save
// that calls off planned restarts only when a schedule list changed.
#include "server/admin/plans.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "server/admin/automation_state.hpp"
#include "support/recording_app_handle.hpp"
#include "support/result_text.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::server {
namespace {

using test::error_of;

// One text covers the rules on id, mode, minutes and message; only a malformed time has its own.
constexpr std::string_view invalid = "Invalid schedule. Use unique IDs and intervals of 1\u201310080 minutes.";
constexpr std::string_view bad_time = "Use HH:MM for a daily schedule.";

// Passes each rule as it stands, so a case that changes one field shows the effect of that field
// alone.
Schedule valid_schedule(std::string id) {
    return {.id = std::move(id), .enabled = true, .mode = "daily", .minutes = 60, .time = "04:00",
            .message = "", .announce = true, .countdown = true};
}

TEST(PlansValidation, EachRuleWithItsText) {
    struct Case {
        std::string name;
        std::function<void(Schedule&)> change;
        std::string_view answer;
    };
    // Limits count bytes: 80 two-byte characters make 160 and fail the limit of 80. Control
    // characters are judged by code point, so U+0085 is refused while U+00A0 passes, though both
    // start with the same UTF-8 byte. Minutes are checked for a daily schedule and the time for an
    // interval one, even where the mode has no use for them. In the last case both are wrong, and
    // the interval is reported first.
    const std::vector<Case> cases = {
        {"80-byte id", [](Schedule& s) { s.id = std::string(80, 'a'); }, "(success)"},
        {"81-byte id", [](Schedule& s) { s.id = std::string(81, 'a'); }, invalid},
        {"80 two-byte characters", [](Schedule& s) { s.id.clear(); for (int i = 0; i < 80; ++i) s.id += "\u00e9"; }, invalid},
        {"empty id", [](Schedule& s) { s.id.clear(); }, invalid},
        {"mode Daily", [](Schedule& s) { s.mode = "Daily"; }, invalid},
        {"minutes 0 of a daily schedule", [](Schedule& s) { s.minutes = 0; }, invalid},
        {"minutes 10080", [](Schedule& s) { s.minutes = 10080; }, "(success)"},
        {"minutes 10081", [](Schedule& s) { s.minutes = 10081; }, invalid},
        {"500-byte message", [](Schedule& s) { s.message = std::string(500, 'm'); }, "(success)"},
        {"501-byte message", [](Schedule& s) { s.message = std::string(501, 'm'); }, invalid},
        {"tab", [](Schedule& s) { s.message = "a\tb"; }, invalid},
        {"line break", [](Schedule& s) { s.message = "a\nb"; }, invalid},
        {"U+007F", [](Schedule& s) { s.message = "a\x7f"; }, invalid},
        {"U+0085", [](Schedule& s) { s.message = "a\u0085b"; }, invalid},
        {"U+00A0", [](Schedule& s) { s.message = "a\u00a0b"; }, "(success)"},
        {"00:00", [](Schedule& s) { s.time = "00:00"; }, "(success)"},
        {"23:59", [](Schedule& s) { s.time = "23:59"; }, "(success)"},
        {"24:00", [](Schedule& s) { s.time = "24:00"; }, bad_time},
        {"12:60", [](Schedule& s) { s.time = "12:60"; }, bad_time},
        {"12:3a", [](Schedule& s) { s.time = "12:3a"; }, bad_time},
        {"+9:30", [](Schedule& s) { s.time = "+9:30"; }, bad_time},
        {"4:00 of an interval schedule", [](Schedule& s) { s.mode = "interval"; s.time = "4:00"; }, bad_time},
        {"empty time", [](Schedule& s) { s.mode = "interval"; s.time = ""; }, bad_time},
        {"a bad time behind a bad interval", [](Schedule& s) { s.time = "x"; s.minutes = 0; }, invalid},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // Fresh plans for each case, so one change cannot leak into the next.
        Plans plans;
        plans.restarts.push_back(valid_schedule("r"));
        each.change(plans.restarts.back());
        EXPECT_EQ(error_of(validate_plans(plans)), each.answer);
    }
}

TEST(PlansValidation, IdsAreUniqueAcrossTheListsAndTheCountComesLast) {
    // Each list is free of duplicates by itself; only a check across the lists finds this one.
    Plans plans;
    plans.backups.push_back(valid_schedule("same"));
    plans.messages.push_back(valid_schedule("same"));
    EXPECT_EQ(error_of(validate_plans(plans)), invalid);

    Plans many;
    for (int i = 0; i < 32; ++i) many.backups.push_back(valid_schedule("b" + std::to_string(i)));
    EXPECT_EQ(error_of(validate_plans(many)), "(success)");
    // The 33rd schedule goes into another list, so the limit must apply to the total and not to
    // each list.
    many.messages.push_back(valid_schedule("extra"));
    EXPECT_EQ(error_of(validate_plans(many)), "At most 32 schedules per server.");
    // Now two rules are broken at once, and the answer shows that the schedules are checked one by
    // one before they are counted.
    many.messages.back().time = "25:00";
    EXPECT_EQ(error_of(validate_plans(many)), bad_time) << "an invalid schedule is told before the count";
}

class PlansFile : public test::TempDirTest {
protected:
    std::filesystem::path file = temp / "servers/local/ruvo-plans.json";
    // Writes to the same place that `file` names; the two paths have to be changed together.
    void store(std::string_view text) { temp.write("servers/local/ruvo-plans.json", text); }
};

// Holds all eight fields, since the strict reader refuses a schedule that lacks one. Other tests
// edit this text by position: they insert after the opening brace, look for ":5," and replace the
// id at offset 7. A change of order or spacing here would break them.
constexpr std::string_view full_schedule =
    R"({"id":"a","enabled":true,"mode":"daily","minutes":5,"time":"04:00","message":"","announce":false,"countdown":false})";

TEST_F(PlansFile, MissingOrEmptyObjectGivesTheDefaults) {
    auto plans = read_plans_file(file);
    ASSERT_TRUE(plans) << plans.error();
    EXPECT_EQ(*plans, Plans{});
    EXPECT_FALSE(std::filesystem::exists(file)) << "reading writes nothing";
    store("{}");
    EXPECT_EQ(read_plans_file(file).value(), Plans{});
    // The keys left out keep their defaults, and white space around the object is allowed.
    store(fmt::format(R"( {{"restarts":[{}]}} )", full_schedule));
    ASSERT_TRUE(read_plans_file(file));
    EXPECT_EQ(read_plans_file(file)->restarts.front().minutes, 5u);
}

TEST_F(PlansFile, StrictReadingRefusesWithTheServerDataPrefix) {
    const std::string without_countdown =
        R"({"id":"a","enabled":true,"mode":"daily","minutes":5,"time":"04:00","message":"","announce":false})";
    // A missing file gives the defaults, but an empty one is refused. So are unknown, repeated and
    // missing keys, null in place of a value, text after the object, and an array in place of the
    // object. 4294967296 is 2 to the power 32, one more than an unsigned 32-bit number can hold.
    const std::vector<std::string> refused = {
        "",
        "null",
        R"({"auto_share":true,"colour":1})",
        fmt::format(R"({{"backups":[{}]}})", without_countdown),
        R"({"auto_share":true,"auto_share":false})",
        R"({"auto_share":null})",
        R"({"backups":null})",
        fmt::format(R"({{"backups":[{}]}})", std::string(full_schedule).insert(1, R"("extra":1,)")),
        fmt::format(R"({{"backups":[{}]}})", std::string(full_schedule).replace(std::string(full_schedule).find(":5,") + 1, 1, "4294967296")),
        R"({"messages":{}} trailing)",
        "[false,false,false,[],[],[]]",
    };
    for (const auto& text : refused) {
        SCOPED_TRACE(text);
        store(text);
        const auto answer = error_of(read_plans_file(file));
        // Only the prefix is compared, so the test does not depend on the wording of the details
        // after it.
        EXPECT_TRUE(answer.starts_with("Could not read server data: ")) << answer;
    }
}

TEST_F(PlansFile, ALargeFileIsRefusedBySize) {
    // 1024 × 1024 + 1 bytes, one over 1 MiB. The text is not valid JSON either, so this answer
    // shows that the size is tested before the content is parsed.
    store(std::string(1048577, ' '));
    EXPECT_EQ(error_of(read_plans_file(file)), "File exceeds its size limit.");
}

class PlansSave : public test::TempDirTest {
protected:
    // The test keeps its own pointer to the state managed by the app, so it can read the
    // generation that a save raises.
    std::shared_ptr<AutomationState> automation = std::make_shared<AutomationState>();
    // Built over the temporary folder, so what the app saves ends up at `file`, where the tests
    // can read it directly.
    test::RecordingAppHandle app{temp.path()};
    LocalServerState state;
    std::filesystem::path file = temp / "servers/local/ruvo-plans.json";
    void SetUp() override {
        std::filesystem::create_directories(temp / "servers/local");
        app.states().manage(automation);
    }
};

TEST_F(PlansSave, ANewFolderAnswersTheDefaultsAndRoundTrips) {
    EXPECT_EQ(local_server_plans(app).value(), Plans{});
    Plans plans;
    plans.let_friends_join = true;
    plans.backups = {valid_schedule("b1")};
    plans.messages = {valid_schedule("m1")};
    // Characters beyond ASCII, among them a no-break space, must pass the message rules and come
    // back unchanged.
    plans.messages[0].message = "Grüße \u00a0";
    ASSERT_EQ(error_of(local_server_save_plans(app, state, plans)), "(success)");
    EXPECT_EQ(local_server_plans(app).value(), plans);
    const auto text = test::TempDir::read(file);
    // The saved text is indented by two spaces, and a switch that is off is written out too.
    EXPECT_TRUE(text.starts_with("{\n  \"auto_share\": false,\n  \"let_friends_join\": true,")) << text;
    EXPECT_NE(text.find("Grüße"), std::string::npos) << "UTF-8 kept as it is";
}

TEST_F(PlansSave, OnlyAChangedScheduleListRaisesTheGeneration) {
    Plans plans;
    plans.restarts = {valid_schedule("r1"), valid_schedule("r2")};
    ASSERT_TRUE(local_server_save_plans(app, state, plans));
    // One save raises the generation by one, however many schedules it adds.
    EXPECT_EQ(automation->cancel_generation.load(), 1u) << "from none to two restarts";

    plans.auto_share = true;
    plans.overview_auto_open = true;
    ASSERT_TRUE(local_server_save_plans(app, state, plans));
    EXPECT_EQ(automation->cancel_generation.load(), 1u) << "a switch is not a schedule";
    EXPECT_TRUE(local_server_plans(app)->auto_share) << "but it is written";

    // Each save is compared with what the previous one stored. The same two restarts in another
    // order therefore count as a change, and the generation goes from 1 to 2.
    std::swap(plans.restarts[0], plans.restarts[1]);
    ASSERT_TRUE(local_server_save_plans(app, state, plans));
    EXPECT_EQ(automation->cancel_generation.load(), 2u) << "a new order is a change";

    plans.restarts[0].enabled = false;
    ASSERT_TRUE(local_server_save_plans(app, state, plans));
    EXPECT_EQ(automation->cancel_generation.load(), 3u);
}

TEST_F(PlansSave, RefusalsWriteNothing) {
    // Builds 40 schedules in the strict form, with ids s0 to s39. As the ids differ and the fields
    // are valid, the count is the only rule this file breaks.
    std::string stored = R"({"backups":[)";
    for (int i = 0; i < 40; ++i)
        stored += (i ? "," : "") + std::string(full_schedule).replace(7, 1, "s" + std::to_string(i));
    stored += "]}";
    temp.write("servers/local/ruvo-plans.json", stored);

    Plans plans;
    // Empty plans are valid in themselves, so this text can only come from the stored file.
    EXPECT_EQ(error_of(local_server_save_plans(app, state, plans)), "At most 32 schedules per server.");
    EXPECT_EQ(test::TempDir::read(file), stored) << "a stored file that fails its checks blocks the save";
    plans.backups = {valid_schedule("x"), valid_schedule("x")};
    // The stored file still breaks the count, yet the duplicate id in the new plans is what gets
    // reported.
    EXPECT_EQ(error_of(local_server_save_plans(app, state, plans)), invalid) << "the new plans are checked first";
    state.closing->store(true);
    // The stored file has not been repaired, so closing is reported ahead of its fault.
    EXPECT_EQ(error_of(local_server_save_plans(app, state, Plans{})), "RUVO is closing.");
    EXPECT_EQ(test::TempDir::read(file), stored);
    // None of the three refusals may call off a planned restart.
    EXPECT_EQ(automation->cancel_generation.load(), 0u);
}

}  // namespace
}  // namespace ruvo::server
