// The seven extension commands through the real dispatcher: ruvo-call in a home of the test's
// own, a Paper 1.21.1 server, and https fakes of the providers named by an endpoints file.

#include <gtest/gtest.h>

#include "core/digest.hpp"
#include "extension_fixture.hpp"
#include "ruvo_call_child.hpp"

namespace ruvo::server {
namespace {

using CallJson = nlohmann::json;

// Every call is a separate child process, so what one command leaves for the next lives in the
// home folder, while the fakes stay in this process.
class ExtensionCalls : public test::ExtensionTest {
protected:
    void SetUp() override {
        test::ExtensionTest::configure("paper");
        // The fixture's own server folder is not the one the child uses: the child finds its
        // server under RUVO/servers/local of the home, so the configuration is copied there.
        temp.write("RUVO/servers/local/ruvo-server.json", test::TempDir::read(dir / "ruvo-server.json"));
        temp.write("RUVO/servers/local/server.properties", "level-name=world\n");
        core::http::Endpoints record;
        test::point_at_extension_fakes(record, {&api, &cdn, &cf_edge, &cf_mediafilez, &cf_media});
        // The child cannot see this process's endpoint record, so it is passed as a JSON file
        // named in RUVO_ENDPOINTS.
        temp.write("endpoints.json", CallJson{{"modrinth_api", record.modrinth_api},
                                          {"modrinth_cdn", record.modrinth_cdn},
                                          {"curseforge_edge_files", record.curseforge_edge_files},
                                          {"curseforge_media_files", record.curseforge_media_files},
                                          {"curseforge_mediafilez_files", record.curseforge_mediafilez_files},
                                          {"extra_ca_file", record.extra_ca_file.string()},
                                          {"host_map", record.host_map}}
                                         .dump());
    }
    // The answer line and the exit code.
    std::pair<int, std::string> call(const std::string& command, const CallJson& args = CallJson::object()) {
        auto outcome = tools::call_child::run_ruvo_call(temp.path(), {command, args.dump()},
                                                        {{"RUVO_ENDPOINTS", (temp / "endpoints.json").string()}});
        return {outcome.code, outcome.out.substr(0, outcome.out.find('\n'))};
    }
};

TEST_F(ExtensionCalls, AnswerTheSevenRows) {
    using Answer = std::pair<int, std::string>;
    EXPECT_EQ(call("local_server_extensions"), (Answer{0, "[]"}));

    api.route("GET", "/v2/search", test::FakeResponse{.body = R"({"hits":[{"slug":"alpha"}]})"});
    EXPECT_EQ(call("local_server_extension_search", {{"kind", "plugin"}, {"query", "alpha"}, {"offset", 0}}),
              (Answer{0, R"({"hits":[{"slug":"alpha"}]})"}));
    EXPECT_EQ(call("local_server_extension_search", {{"kind", "plugin"}, {"query", "alpha"}, {"offset", -1}}).first, 1);

    publish("AAAA0001", "va1", {.bytes = plugin_bytes("a")}, "alpha");
    EXPECT_EQ(call("local_server_extension_install", {{"kind", "plugin"}, {"projectId", "alpha"}}), (Answer{0, "null"}));
    // A newer version of the same project makes the update check report it, by project id AAAA0001
    // and not by the slug alpha it was installed with.
    publish("AAAA0001", "va2", {.bytes = plugin_bytes("a2")}, "alpha");
    EXPECT_EQ(call("local_server_extension_updates"), (Answer{0, R"(["AAAA0001"])"}));
    EXPECT_EQ(call("local_server_extension_change", {{"projectId", "AAAA0001"}, {"world", nullptr}, {"action", "disable"}}),
              (Answer{0, "null"}));

    const auto mine = temp.write("mine/Mine.jar", plugin_bytes("mine"));
    const CallJson import{{"kind", "plugin"}, {"source", mine.string()}};
    EXPECT_EQ(call("local_server_extension_import", import), (Answer{0, "null"}));
    // Same bytes, same scope: the second import is refused with a message and exit code 1, and
    // adds no record.
    EXPECT_EQ(call("local_server_extension_import", import),
              (Answer{1, "This file is already installed for this server or world."}));

    const auto cf = plugin_bytes("cf");
    cf_edge.route("GET", "/files/1/cf.jar", test::FakeResponse{.body = cf});
    // The sha1 is computed from the very bytes the fake serves, so the download matches what the
    // caller announces.
    CallJson install_cf{{"kind", "plugin"}, {"modId", 12345}, {"fileId", 67890}, {"url", "https://edge.cf.test/files/1/cf.jar"},
                    {"sha1", *core::digest_hex(cf, "sha1")}, {"title", "From CurseForge"}};
    EXPECT_EQ(call("local_server_extension_install_cf", install_cf), (Answer{0, "null"}));
    install_cf["modId"] = -5;
    const auto negative = call("local_server_extension_install_cf", install_cf);
    EXPECT_EQ(negative.first, 1);
    // The refusal names the argument that was wrong.
    EXPECT_NE(negative.second.find("modId"), std::string::npos) << negative.second;

    const auto listed = CallJson::parse(call("local_server_extensions").second);
    // Three records in order of installing: the alpha plugin, disabled by the change call above,
    // then the import, then the CurseForge file, whose id is "cf-" plus modId 12345. The repeated
    // import and the negative modId left nothing behind.
    ASSERT_EQ(listed.size(), 3U);
    EXPECT_EQ(listed[0]["project_id"], "AAAA0001");
    EXPECT_EQ(listed[0]["enabled"], false);
    EXPECT_EQ(listed[1]["local"], true);
    EXPECT_EQ(listed[1]["title"], "Mine");
    EXPECT_EQ(listed[2]["project_id"], "cf-12345");
    EXPECT_EQ(listed[2].size(), 15U);
    // A plugin belongs to no world, and the key is there with null rather than left out.
    EXPECT_TRUE(listed[2]["world"].is_null());
}

}  // namespace
}  // namespace ruvo::server
