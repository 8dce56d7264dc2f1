// Bodies bound to rows: records read by their own readers, injected arguments, raw requests
// and the shapes of answers. The rows here are made up for the test.

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "call_fixture.hpp"
#include "commands/binding.hpp"
#include "core/json/json.hpp"

namespace ruvo::commands::testing {

// A record with a field table, read as the strict reader reads it.
struct Pack {
    std::string id;
    std::vector<std::string> mods;
};

// Only `mods` may be left out and then reads as an empty list; a pack without `id` is refused with
// "missing field `id`".
constexpr auto json_fields(json::For<Pack>) {
    return json::record<Pack>("Pack", json::field("id", &Pack::id), json::field("mods", &Pack::mods).or_empty());
}

// A record whose owner reads it with rules of its own.
struct Level {
    int value = 0;
};

// The text given to fail() becomes the reason inside the "invalid args" frame, for a single level
// as well as for an element of a list.
Result<Level> from_json_value(json::For<Level>, const Json& value) {
    // The type check has to come first, since get<int>() throws on a string or an object.
    if (!value.is_number_integer() || value.get<int>() > 3) return fail("a level from 0 to 3");
    return Level{value.get<int>()};
}

namespace {

// The arguments stand in the same order as the parameters of describe(). Only "level" may be
// missing, and the body then receives an empty optional.
struct RecordRow {
    static constexpr CommandRow value{"sample_records", RunsOn::calling_thread, Owner::app_core,
                                      {arg::record("pack", "Pack"), arg::opt_record("level", "Level"),
                                       arg::record_list("levels", "Level")}};
};

// Flattens all three arguments into one text so that a single comparison covers them. Pack ["p"],
// level 2 and levels [0, 3] give "p", then ":0" for no mods, ":2", and ",0,3", which makes
// "p:0:2,0,3".
std::string describe(Pack pack, std::optional<Level> level, std::vector<Level> levels) {
    std::string text = pack.id + ":" + std::to_string(pack.mods.size());
    text += level ? ":" + std::to_string(level->value) : ":none";
    for (const Level& l : levels) text += "," + std::to_string(l.value);
    return text;
}

class BoundCall : public CallFixture {
protected:
    // Hands the call straight to run_bound instead of the dispatcher, so a row made up in this
    // file works without being known to it.
    template <class Row, class Fn>
    Answer call(const Fn& fn, Payload payload, core::RequestHeaders headers = {}) {
        AnswerBox box;
        auto c = make_call(std::string(Row::value.name), std::move(payload), box, std::move(headers));
        run_bound<Row>(fn, c);
        // Polls without waiting: run_bound is expected to have answered before it returned, even
        // for a row marked RunsOn::task such as RawRow.
        auto received = box.wait(0ms);
        if (!received) {
            ADD_FAILURE() << "not answered on the calling thread";
            return {};
        }
        return received->answer;
    }
};

TEST_F(BoundCall, RecordsAreReadByTheirOwnReaders) {
    const auto frame = [](std::string_view key, std::string_view reason) {
        return invalid_args(key, "sample_records", reason);
    };
    // The list [1, 7, 2] is refused as a whole because of the 7, and the frame names the key
    // "levels" but not the position of the bad element.
    const std::pair<const char*, std::string> cases[] = {
        {R"({"pack": {"id": "p", "mods": ["a", "b"]}, "levels": []})", R"("p:2:none")"},
        {R"({"pack": ["p"], "level": 2, "levels": [0, 3]})", R"("p:0:2,0,3")"},
        {R"({"pack": {"mods": []}, "levels": []})", frame("pack", "missing field `id`")},
        {R"({"pack": {"id": "p"}, "level": 9, "levels": []})", frame("level", "a level from 0 to 3")},
        {R"({"pack": {"id": "p"}, "levels": [1, 7, 2]})", frame("levels", "a level from 0 to 3")},
        {R"({"pack": {"id": "p"}, "levels": 1})", frame("levels", "invalid type: integer `1`, expected a sequence")},
    };
    for (const auto& [payload, expected] : cases) {
        SCOPED_TRACE(payload);
        const Answer answer = call<RecordRow>(&describe, parse(payload));
        // A success is compared as JSON text, which is why those expected values carry their own
        // quotes; a refusal is compared as its bare text.
        EXPECT_EQ(answer.ok ? answer.json() : answer.value, expected);
    }
}

struct InjectedRow {
    static constexpr CommandRow value{"sample_injected", RunsOn::calling_thread, Owner::app_core,
                                      {arg::app(), arg::window(), arg::state("LocalServerState"), arg::text("name")}};
};

TEST_F(BoundCall, InjectedArgumentsComeFromTheCall) {
    // Static locals can be written from the body below although it captures nothing.
    static core::AppHandle* app_seen;
    static core::WindowHandle* window_seen;
    static server::LocalServerState* state_seen;
    const auto body = [](core::AppHandle& a, core::WindowHandle& w, server::LocalServerState& s, std::string name) {
        app_seen = &a;
        window_seen = &w;
        state_seen = &s;
        return name;
    };
    // The payload supplies only "name"; the application, window and state come from the call's
    // context. The pointer comparisons below prove the body got the fixture's own objects and not
    // copies.
    EXPECT_EQ(call<InjectedRow>(body, parse(R"({"name": "n"})")).json(), R"("n")");
    EXPECT_EQ(app_seen, app.get());
    EXPECT_EQ(window_seen, window.get());
    EXPECT_EQ(state_seen, server.get());
}

TEST_F(BoundCall, AMissingStateOrWindowIsTheCallsError) {
    const auto body = [](core::AppHandle&, core::WindowHandle&, server::LocalServerState&, std::string) {};
    // Replaces the filled registry with an empty one. call() copies the fixture's pointers each
    // time, so the next call already sees the change.
    states = std::make_shared<core::ManagedStates>();
    EXPECT_EQ(call<InjectedRow>(body, parse(R"({"name": "n"})")).value,
              "state LocalServerState is not managed for command sample_injected");
    window = nullptr;
    // This payload lacks "name" and the state is still missing, yet the window is what gets
    // reported: arguments are taken in row order, and the first failure ends the call.
    EXPECT_EQ(call<InjectedRow>(body, parse(R"({})")).value, "The calling web view is not a window.");
}

struct RawRow {
    static constexpr CommandRow value{"sample_raw_body", RunsOn::task, Owner::app_core,
                                      {arg::app(), arg::raw_request("x-file-name")}};
};

// request.body is set only for a raw payload, so "json" marks a call that came with JSON instead.
// A missing header shows as "?".
std::string describe_request(core::AppHandle&, core::RawRequest request) {
    const std::string name(request.header("x-file-name").value_or("?"));
    return name + ":" + (request.body ? std::to_string(request.body->size()) : "json");
}

TEST_F(BoundCall, ARawRequestCarriesTheBodyAndTheHeaders) {
    // The body is 7 bytes long: "PK", the two escaped bytes and "zip". The header is sent as
    // "X-File-Name" and asked for in lower case, so the lookup must ignore case.
    EXPECT_EQ(call<RawRow>(&describe_request, RawBody{"PK\x03\x04zip"}, {{"X-File-Name", "pack.zip"}}).json(),
              R"("pack.zip:7")");
    // A JSON key spelled like the header does not stand in for it, so the name falls back to "?".
    EXPECT_EQ(call<RawRow>(&describe_request, parse(R"({"x-file-name": "a.zip"})")).json(), R"("?:json")");
}

struct PlainRow {
    static constexpr CommandRow value{"sample_answers", RunsOn::calling_thread, Owner::app_core,
                                      {arg::opt_u16("port")}};
};

TEST_F(BoundCall, AnswersAreCompactJsonAndErrorsTheBodysText) {
    const auto nothing = [](std::optional<std::uint16_t>) {};
    // Result<void> without an error must answer the same null as a body returning void.
    const auto done = [](std::optional<std::uint16_t>) -> Result<void> { return {}; };
    const auto refused = [](std::optional<std::uint16_t>) -> Result<void> { return fail("Port \"x\" refused."); };
    // Port 7 gives the id "p7". The record is written in the order of its field table, and compact
    // output must still keep the space inside "a b".
    const auto record = [](std::optional<std::uint16_t> port) {
        return Pack{"p" + std::to_string(port.value_or(0)), {"a b"}};
    };
    // Both layers are unwrapped: a successful result holding an empty optional answers null, and
    // one holding 80 answers the bare number.
    const auto maybe = [](std::optional<std::uint16_t> port) -> Result<std::optional<std::uint16_t>> { return port; };
    // The exception must not leave run_bound; its what() text becomes the error answer. The int
    // return type is spelled out because the body never returns a value to deduce it from.
    const auto throws = [](std::optional<std::uint16_t>) -> int { throw std::runtime_error("disk on fire"); };
    EXPECT_EQ(call<PlainRow>(nothing, parse("{}")).json(), "null");
    EXPECT_EQ(call<PlainRow>(done, parse("{}")).json(), "null");
    EXPECT_EQ(call<PlainRow>(refused, parse("{}")).value, "Port \"x\" refused.");
    // The same refusal seen both ways: value keeps the plain quotes, json() escapes them and wraps
    // the text as a JSON string.
    EXPECT_EQ(call<PlainRow>(refused, parse("{}")).json(), R"("Port \"x\" refused.")");
    EXPECT_EQ(call<PlainRow>(record, parse(R"({"port": 7})")).json(), R"({"id":"p7","mods":["a b"]})");
    EXPECT_EQ(call<PlainRow>(maybe, parse(R"({"port": null})")).json(), "null");
    EXPECT_EQ(call<PlainRow>(maybe, parse(R"({"port": 80})")).json(), "80");
    EXPECT_EQ(call<PlainRow>(throws, parse("{}")).value, "disk on fire");
}

}  // namespace
}  // namespace ruvo::commands::testing
