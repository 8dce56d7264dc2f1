// The decision rows through the real dispatcher (ruvo-call, a process of its own whose slot
// starts empty): their argument names, the asynchronous approval and the texts of a missing request.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ruvo_call_child.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::hosting::testing {
namespace {

using Json = nlohmann::json;

class WorldImportCalls : public test::TempDirTest {
protected:
    tools::call_child::RuvoCallOutcome call(const std::string& command, const Json& args = Json::object()) {
        return tools::call_child::run_ruvo_call(temp.path(), {command, args.dump()});
    }
    static std::string first_line(const tools::call_child::RuvoCallOutcome& outcome) {
        return outcome.out.substr(0, outcome.out.find('\n'));
    }
};

TEST_F(WorldImportCalls, AnEmptySlotAnswersNullAndEachDecisionItsText) {
    const auto pending = call("local_server_import_pending");
    EXPECT_EQ(pending.code, 0) << pending.out << pending.err;
    EXPECT_EQ(first_line(pending), "null");

    const std::string id(64, 'a');
    const auto decline = call("local_server_import_decide", {{"requestId", id}, {"approve", false}});
    EXPECT_EQ(decline.code, 1) << decline.out << decline.err;
    EXPECT_EQ(first_line(decline), "World import request is no longer available.");
    const auto approve = call("local_server_import_decide", {{"requestId", id}, {"approve", true}});
    EXPECT_EQ(approve.code, 1) << approve.out << approve.err;
    EXPECT_EQ(first_line(approve), "World import request expired.");
}

}  // namespace
}  // namespace ruvo::hosting::testing
