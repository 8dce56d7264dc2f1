// The six world and datapack commands through ruvo-call: the real dispatcher in a child whose
// game folder is the test's, against the fakes named in an endpoints file.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/digest.hpp"
#include "datapack_fixture.hpp"
#include "tools/ruvo_call_child.hpp"

namespace ruvo::shaders {
namespace {

using test_fixture::version_json;

// Runs commands in a child process, which does not share the endpoints set inside the test
// process. The fakes' addresses therefore travel in a file named by RUVO_ENDPOINTS. answer() and
// refusal() wrap call() and state which outcome is expected; both still return the text on a
// mismatch, so the caller's comparison also gets reported.
class DatapackCallTest : public test_fixture::DatapackTest {
protected:
    // The answer's text and whether the command succeeded.
    std::pair<bool, std::string> call(std::string_view command, const nlohmann::json& args = nlohmann::json::object()) {
        auto outcome = tools::call_child::run_ruvo_call(temp.path(), {std::string(command), args.dump()},
                                                        {{"RUVO_ENDPOINTS", endpoints_file().string()}});
        // Error output must stay empty for refusals too, since their text is expected on standard
        // output.
        EXPECT_EQ(outcome.err, "") << command;
        // Drops one line end so that the text can be compared exactly.
        if (outcome.out.ends_with('\n')) outcome.out.pop_back();
        // Exit code 0 is success and 1 a refusal. Another code means the child failed in some
        // other way and must not pass as a refusal.
        EXPECT_TRUE(outcome.code == 0 || outcome.code == 1) << command << ": " << outcome.code;
        return {outcome.code == 0, outcome.out};
    }
    std::string answer(std::string_view command, const nlohmann::json& args = nlohmann::json::object()) {
        auto [ok, text] = call(command, args);
        EXPECT_TRUE(ok) << command << ": " << text;
        return text;
    }
    std::string refusal(std::string_view command, const nlohmann::json& args) {
        auto [ok, text] = call(command, args);
        EXPECT_FALSE(ok) << command << ": " << text;
        return text;
    }
};

TEST_F(DatapackCallTest, WorldsAndRemoval) {
    using namespace std::chrono_literals;
    // Made first but dated two hours back, while the expected answer lists Newer first.
    make_world("Older", 2h);
    make_world("Newer");
    // Placed as b, A and expected as A, b, so the listing does not simply repeat the order of
    // creation.
    place("Older", {"b.zip", "A.zip"});
    EXPECT_EQ(answer("client_worlds"),
              R"([{"id":"Newer","name":"Newer","datapacks":[]},{"id":"Older","name":"Older","datapacks":["A.zip","b.zip"]}])");
    EXPECT_EQ(answer("client_datapack_remove", {{"world", "Older"}, {"filename", "A.zip"}}), "null");
    EXPECT_EQ(archives("Older"), std::vector<std::string>{"b.zip"});
    // Removing the same archive again is an error, not a silent success.
    EXPECT_EQ(refusal("client_datapack_remove", {{"world", "Older"}, {"filename", "A.zip"}}), "Datapack not found.");
}

TEST_F(DatapackCallTest, ModrinthSearchInstallAndUpdates) {
    make_world("World");
    // The extra key must come back unchanged: the search answer is passed on whole, not cut down
    // to known keys.
    api.route("GET", "/v2/search", test::FakeResponse{.body = R"({"hits":[{"project_id":"abc","extra":true}]})"});
    EXPECT_EQ(answer("client_datapack_search", {{"query", "abc"}, {"offset", 0}, {"mcVersion", "1.21.1"}}),
              R"({"hits":[{"project_id":"abc","extra":true}]})");

    const auto bytes = test_fixture::zip_bytes(temp);
    const auto file = test_fixture::FileSpec{
        .url = serve_file("/abc.zip", bytes), .size = bytes.size(), .hashes = test_fixture::hashes_of(bytes)};
    // Newest first, as the provider lists them. Both releases can share one file because the
    // installed name comes from the ids, not from the file.
    serve_versions("abc", {version_json("v2", "abc", {file}), version_json("v1", "abc", {file})});
    // Names the older release on purpose, so that the update check below has v2 to offer.
    EXPECT_EQ(answer("client_datapack_install", {{"world", "World"}, {"projectId", "abc"}, {"mcVersion", "1.21.1"},
                                                 {"versionId", "v1"}}),
              "\"ruvo-abc-v1.zip\"");
    EXPECT_EQ(answer("client_datapack_updates", {{"world", "World"}, {"mcVersion", "1.21.1"}}),
              R"([{"project_id":"abc","version_id":"v2","version_number":"v2-number"}])");
    // A null versionId leaves the choice to the installer, which takes v2, the first in the list,
    // and replaces the v1 archive.
    EXPECT_EQ(answer("client_datapack_install", {{"world", "World"}, {"projectId", "abc"}, {"mcVersion", "1.21.1"},
                                                 {"versionId", nullptr}}),
              "\"ruvo-abc-v2.zip\"");
    EXPECT_EQ(archives("World"), std::vector<std::string>{"ruvo-abc-v2.zip"});
    // With v2 installed, the newest release equals the one on disk and nothing is offered.
    EXPECT_EQ(answer("client_datapack_updates", {{"world", "World"}, {"mcVersion", "1.21.1"}}), "[]");
}

TEST_F(DatapackCallTest, CurseForgeInstallReadsSignedIds) {
    make_world("World");
    const auto bytes = test_fixture::zip_bytes(temp);
    curseforge.route("HEAD", "/f/pack.zip", test::FakeResponse::redirect("https://media.cf.test/g/pack.zip"));
    curseforge.route("HEAD", "/g/pack.zip", test::FakeResponse{});
    curseforge.route("GET", "/g/pack.zip", test::FakeResponse{.body = bytes});
    const nlohmann::json args{{"world", "World"},
                              {"modId", 12},
                              {"fileId", 34},
                              {"url", "https://edge.cf.test/f/pack.zip"},
                              {"sha1", *core::digest_hex(bytes, "sha1")}};
    EXPECT_EQ(answer("client_datapack_install_cf", args), "\"ruvo-cf12-34.zip\"");
    auto negative = args;
    // The negative id must get through argument reading as a signed number, so that the answer is
    // the installer's own refusal and not a parsing error.
    negative["modId"] = -5;
    EXPECT_EQ(refusal("client_datapack_install_cf", negative), "Invalid project.");
    EXPECT_EQ(archives("World"), std::vector<std::string>{"ruvo-cf12-34.zip"});
}

}  // namespace
}  // namespace ruvo::shaders
