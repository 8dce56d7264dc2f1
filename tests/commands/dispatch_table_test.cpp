// Every row of the command table through the real dispatcher: handled, run in its form, and
// reading its keyed arguments with the table's keys, kinds and order.

#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "call_fixture.hpp"
#include "commands/command_table.hpp"
#include "commands/dispatch.hpp"

namespace ruvo::commands::testing {
namespace {

// A record its reader accepts: the required fields of the records read strictly, else empty.
Json sample_record(std::string_view type) {
    // Types are matched by name and an unlisted one falls through to an empty object. A record
    // that gains a required field needs it here too, or the tests below will see argument errors.
    // The mod file's URL points at the loopback interface, so following it does not leave the
    // machine.
    if (type == "Settings") return Json{{"ram_gb", 4}};
    if (type == "Modpack") return Json{{"id", "p"}, {"name", "P"}, {"base", "custom"}};
    if (type == "ModEntry") return Json{{"slug", "s"}, {"title", "S"}};
    if (type == "SharedModpackPayload") return Json{{"base", "custom"}, {"performance_enabled", false}, {"mods", Json::array()}};
    if (type == "ModFileSpec") return Json{{"filename", "a.jar"}, {"url", "https://127.0.0.1:9/a.jar"}};
    if (type == "RuvoUiExternalSpec") return Json{{"version", "1"}, {"filename", "x"}, {"url", "x"}, {"minecraft", "1"}};
    if (type == "CrashFixCommand") return Json{{"op", "enable_mod"}, {"slug", "s"}};
    return Json::object();
}

// A value every reader of the kind accepts.
Json sample(const ArgSpec& arg) {
    // Paths the page chose must be absolute; this one names nothing.
    if (arg.page_path) return arg.kind == ArgKind::text_list ? Json::array({"/nonexistent/a"}) : Json("/nonexistent/x");
    switch (arg.kind) {
    case ArgKind::text:
    case ArgKind::opt_text: return "x";
    case ArgKind::boolean:
    case ArgKind::opt_boolean: return true;
    case ArgKind::text_list:
    case ArgKind::opt_text_list: return Json::array({"a"});
    // An integer, a text and a null together, since the elements of this kind are not held to one
    // type.
    case ArgKind::json_list: return Json::array({1, "a", nullptr});
    case ArgKind::text_map: return Json{{"a", "b"}};
    case ArgKind::record:
    case ArgKind::opt_record:
        return sample_record(arg.type);
    case ArgKind::record_list: return Json::array({sample_record(arg.type)});
    // A kind without a case of its own also lands here and gets the number 1, so a new kind that
    // is not numeric needs its own case.
    default: return 1;  // every whole-number width
    }
}

// Tells a call that failed while its arguments were read from one whose body failed. The `ok` test
// matters because a successful value could begin with the same words.
bool is_argument_error(const Answer& answer) { return !answer.ok && answer.value.starts_with("invalid args"); }

using DispatchTable = CallFixture;

// Every row gets an empty object, so many answers may be errors; only when and on which thread
// they come is checked. A task row must answer from another thread. Any other form must have
// answered on this thread by the time the dispatcher returns, which is why `answered()` is asked
// before `wait()`.
TEST_F(DispatchTable, EveryRowRunsInItsForm) {
    for (const CommandRow& row : command_table) {
        SCOPED_TRACE(row.name);
        AnswerBox box;
        auto call = make_call(std::string(row.name), Json::object(), box);
        ASSERT_TRUE(dispatch_command(call));
        if (row.runs_on == RunsOn::task) {
            const auto received = box.wait();
            ASSERT_TRUE(received);
            EXPECT_NE(received->thread, std::this_thread::get_id());
        } else {
            ASSERT_TRUE(box.answered()) << "answered before dispatch_command returned";
            EXPECT_EQ(box.wait()->thread, std::this_thread::get_id());
        }
    }
}

// The payload grows by one key at a time in table order. For required keys a and b, the empty
// object must name a, then an object with a must name b, and with both there is no argument error.
// This also fixes the order in which the keys are read.
TEST_F(DispatchTable, EachRequiredKeyLeftOutInTurnIsNamed) {
    for (const CommandRow& row : command_table) {
        Json payload = Json::object();
        for (const ArgSpec& arg : row.args) {
            // An injected argument is not read from the payload, so it has no key that could be
            // left out.
            if (arg.injected()) continue;
            if (!arg.optional()) {
                SCOPED_TRACE(std::string(row.name) + " " + std::string(arg.key));
                EXPECT_EQ(run_payload(std::string(row.name), payload).value, missing_key(arg.key, row.name));
            }
            // Optional keys are added as well, though their absence is not tested here, so the
            // payload after the loop holds every keyed argument.
            payload[std::string(arg.key)] = sample(arg);
        }
        SCOPED_TRACE(row.name);
        // The body may still fail on the sample values; only an argument error counts against the
        // row.
        EXPECT_FALSE(is_argument_error(run_payload(std::string(row.name), payload)));
    }
}

// Builds two payloads per row, one with null for each optional key and one without those keys,
// while required keys get a sample in both. Neither may lead to an argument error.
TEST_F(DispatchTable, OptionalKeysTakeNullAndAbsence) {
    for (const CommandRow& row : command_table) {
        // A row without optional arguments would only repeat what the previous test covers.
        if (std::ranges::none_of(row.args, &ArgSpec::optional)) continue;
        SCOPED_TRACE(row.name);
        Json with_nulls = Json::object();
        Json without = Json::object();
        for (const ArgSpec& arg : row.args) {
            if (arg.injected()) continue;
            with_nulls[std::string(arg.key)] = arg.optional() ? Json(nullptr) : sample(arg);
            if (!arg.optional()) without[std::string(arg.key)] = sample(arg);
        }
        EXPECT_FALSE(is_argument_error(run_payload(std::string(row.name), with_nulls)));
        EXPECT_FALSE(is_argument_error(run_payload(std::string(row.name), without)));
    }
}

// A bytes body has no keys, so reading stops at the first argument that needs one. The expected
// error names the first argument in table order that is not injected, even if injected ones stand
// before it.
TEST_F(DispatchTable, ABytesPayloadFailsOnTheFirstKeyedArgument) {
    for (const CommandRow& row : command_table) {
        const auto keyed = std::ranges::find_if(row.args, [](const ArgSpec& arg) { return !arg.injected(); });
        // A row with no keyed argument never looks into the payload, so there is no such error to
        // expect.
        if (keyed == row.args.end()) continue;
        SCOPED_TRACE(row.name);
        const std::string reason = "command " + std::string(row.name) + " expected a value for key " +
                                   std::string(keyed->key) + " but the IPC call used a bytes payload";
        EXPECT_EQ(run_payload(std::string(row.name), RawBody{"PK\x03\x04"}).value, invalid_args(keyed->key, row.name, reason));
    }
}

std::set<std::string, std::less<>> table_names() {
    std::set<std::string, std::less<>> names;
    for (const CommandRow& row : command_table) names.emplace(row.name);
    return names;
}

// Makes seven near misses of each name: a capital first letter, one changed character, a space
// after or before, an extra letter in front, and the last or first character cut off. They catch a
// lookup that compares only a length, a prefix or part of the text.
TEST_F(DispatchTable, NamesOffByCaseACharacterOrLengthAreNotHandled) {
    const auto names = table_names();
    for (const CommandRow& row : command_table) {
        const std::string name(row.name);
        std::string capital = name;
        // This arithmetic relies on a lower-case first letter: 'l' is 108, and 108 - 97 + 65 gives
        // 76, which is 'L'.
        capital[0] = static_cast<char>(capital[0] - 'a' + 'A');
        std::string changed = name;
        // Flipping the lowest bit always yields a different character and keeps the length. An
        // underscore, 95, becomes '^', 94.
        changed[name.size() / 2] ^= 1;
        for (const std::string& near : {capital, changed, name + " ", " " + name, "x" + name,
                                        name.substr(0, name.size() - 1), name.substr(1)}) {
            // A near miss may happen to be the name of another row, and that one would rightly be
            // handled.
            if (names.contains(near)) continue;
            SCOPED_TRACE(near);
            AnswerBox box;
            auto call = make_call(near, Json::object(), box);
            EXPECT_FALSE(dispatch_command(call));
            // A refusal must leave the call as it was, with its name intact and its answer unused,
            // because the caller still has to reply to it.
            EXPECT_EQ(call.name, near);
            EXPECT_FALSE(call.answer.answered()) << "left for the framework to answer";
        }
    }
}

// The names have 0, 9, 35 and 1000 characters. The two in the middle look like plausible commands,
// so their refusal does not rest on odd characters.
TEST_F(DispatchTable, NamesOutsideTheLengthsAreNeverCommands) {
    const std::string names[] = {"", "apply_ski", "list_default_video_download_statess", std::string(1000, 'a')};
    for (const std::string& name : names) {
        AnswerBox box;
        auto call = make_call(name, Json::object(), box);
        EXPECT_FALSE(dispatch_command(call)) << name;
    }
    // The text repeats the name exactly as it was sent, capital letter included.
    EXPECT_EQ(not_found_text("get_Settings"), "Command get_Settings not found");
}

}  // namespace
}  // namespace ruvo::commands::testing
