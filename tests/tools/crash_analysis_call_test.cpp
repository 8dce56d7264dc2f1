// The crash analysis through ruvo-call: the real command path, the context gathered from a home
// of the test's own, the backend faked on loopback.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/digest.hpp"
#include "ruvo_call_child.hpp"
#include "support/fake_http_server.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::tools {
namespace {

TEST(CrashAnalysisCall, SendsTheScrubbedContextAndHandsTheAnswerBack) {
    test::TempDir temp;
    test::FakeHttpServer server{{.https = true, .hosts = {"backend.ruvo.test"}}};
    const auto record = test::TempDir::read(std::filesystem::path(RUVO_SHARED_FIXTURES) / "mojang/versions/1.20.1.json");
    server.route("GET", "/v1/1.20.1.json", {.body = record});
    const nlohmann::ordered_json manifest{{"versions",
                                           {{{"id", "1.20.1"},
                                             {"url", server.url("/v1/1.20.1.json")},
                                             {"sha1", core::digest_hex(record, "sha1").value()}}}}};
    server.route("GET", "/mc/game/version_manifest_v2.json", {.body = manifest.dump()});
    server.route("POST", "/crashanalysisApi/index.php",
                 {.body = R"({"cause":"CMS","commands":[{"op":"clear_launch_caches"}],"direct_fix":true})"});
    core::http::Endpoints routes;
    server.apply_to(routes);
    const nlohmann::ordered_json file{{"mojang_meta", server.origin()},
                                      {"maker_backend", server.origin()},
                                      {"crash_analysis_api_key", std::string(64, 'b')},
                                      {"extra_ca_file", routes.extra_ca_file.string()},
                                      {"host_map", routes.host_map}};
    const auto endpoints_file = temp.write("endpoints.json", file.dump());
    const auto home = temp.path() / "home";
    const nlohmann::ordered_json settings{{"ram_gb", 3},
                                          {"selected_version", "1.20.1"},
                                          {"version_jvm_args", {{"1.20.1", "-XX:+UseConcMarkSweepGC\n-Xss2M"}}}};
    temp.write("home/.minecraft/ruvo/settings.json", settings.dump());

    const auto run = call_child::run_ruvo_call(
        home, {"analyze_crash_logs", R"({"error": "Exit 1", "logs": ["a", "--accessToken", "eyJsecret"]})"},
        {{"RUVO_ENDPOINTS", endpoints_file.string()}});
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_EQ(run.out, R"({"cause":"CMS","fix":"No fix suggestion available.","direct_fix":true,)"
                       R"("commands":[{"op":"clear_launch_caches","version_id":null}]})"
                       "\n");
    std::string sent;
    for (const auto& request : server.requests()) {
        if (request.method == "POST") sent = request.body;
    }
    const auto body = nlohmann::json::parse(sent);
    EXPECT_EQ(body["logs"], "a\n--accessToken\n<redacted>");
    const auto& context = body["context"];
    EXPECT_EQ(context["minecraft_version"], "1.20.1");
    EXPECT_EQ(context["required_java"], 17);
    EXPECT_EQ(context["os"], "linux");
    EXPECT_EQ(context["ram_gb"], 3);
    EXPECT_EQ(context["jvm_args"]["custom_override"], "-XX:+UseConcMarkSweepGC\n-Xss2M");
    EXPECT_EQ(context["jvm_args"]["effective_args_preview"].front(), "-Xmx3G");
    EXPECT_EQ(context["fix_ops_hint"].size(), 3U);
    EXPECT_EQ(sent.find(home.string()), std::string::npos) << "the home folder's name went out";
}

}  // namespace
}  // namespace ruvo::tools
