// The crash analysis through ruvo-call: the real command path, the context gathered from a home
// of the test's own, the backend faked on loopback.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// One fake server stands in for both the version metadata and the analysis backend. The child is
// pointed at it by an endpoints file, and the test then checks two things: the answer the child
// prints and the request the server recorded.
TEST(CrashAnalysisCall, SendsTheScrubbedContextAndHandsTheAnswerBack) {
    test::TempDir temp;
    test::FakeHttpServer server{{.https = true, .hosts = {"backend.ruvo.test"}}};
    const auto record = test::TempDir::read(std::filesystem::path(RUVO_SHARED_FIXTURES) / "mojang/versions/1.20.1.json");
    server.route("GET", "/v1/1.20.1.json", {.body = record});
    // The digest is computed from the very bytes the server hands out, so manifest and record
    // agree whatever the fixture holds.
    const nlohmann::ordered_json manifest{{"versions",
                                           {{{"id", "1.20.1"},
                                             {"url", server.url("/v1/1.20.1.json")},
                                             {"sha1", core::digest_hex(record, "sha1").value()}}}}};
    server.route("GET", "/mc/game/version_manifest_v2.json", {.body = manifest.dump()});
    // The answer leaves out "fix" and the command's "version_id", so that the expected output
    // below shows what is filled in: a default sentence and null.
    server.route("POST", "/crashanalysisApi/index.php",
                 {.body = R"({"cause":"CMS","commands":[{"op":"clear_launch_caches"}],"direct_fix":true})"});
    core::http::Endpoints routes;
    // Fills in the certificate file and host map needed to reach the fake. They are copied into
    // the JSON below because the child is another process and learns its endpoints from that file.
    server.apply_to(routes);
    const nlohmann::ordered_json file{{"mojang_meta", server.origin()},
                                      {"maker_backend", server.origin()},
                                      {"crash_analysis_api_key", std::string(64, 'b')},
                                      {"extra_ca_file", routes.extra_ca_file.string()},
                                      {"host_map", routes.host_map}};
    const auto endpoints_file = temp.write("endpoints.json", file.dump());
    const auto home = temp.path() / "home";
    // The custom arguments hold a line break, which must reach the backend unchanged.
    const nlohmann::ordered_json settings{{"ram_gb", 3},
                                          {"selected_version", "1.20.1"},
                                          {"version_jvm_args", {{"1.20.1", "-XX:+UseConcMarkSweepGC\n-Xss2M"}}}};
    temp.write("home/.minecraft/ruvo/settings.json", settings.dump());

    // The token stands in a log entry of its own, after the flag that announces it, so the
    // scrubbing has to look across entries.
    const auto run = call_child::run_ruvo_call(
        home, {"analyze_crash_logs", R"({"error": "Exit 1", "logs": ["a", "--accessToken", "eyJsecret"]})"},
        {{"RUVO_ENDPOINTS", endpoints_file.string()}});
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_EQ(run.out, R"({"cause":"CMS","fix":"No fix suggestion available.","direct_fix":true,)"
                       R"("commands":[{"op":"clear_launch_caches","version_id":null}]})"
                       "\n");
    // The server also recorded the metadata requests, so the POST is picked out. Without one
    // `sent` stays empty and the parse below throws, which fails the test.
    std::string sent;
    for (const auto& request : server.requests()) {
        if (request.method == "POST") sent = request.body;
    }
    const auto body = nlohmann::json::parse(sent);
    // The entries are joined with line breaks, and the one after --accessToken is replaced as a
    // whole.
    EXPECT_EQ(body["logs"], "a\n--accessToken\n<redacted>");
    const auto& context = body["context"];
    EXPECT_EQ(context["minecraft_version"], "1.20.1");
    EXPECT_EQ(context["required_java"], 17);
    EXPECT_EQ(context["os"], "linux");
    EXPECT_EQ(context["ram_gb"], 3);
    EXPECT_EQ(context["jvm_args"]["custom_override"], "-XX:+UseConcMarkSweepGC\n-Xss2M");
    // The 3 GB from the settings file become the heap limit, first in the list.
    EXPECT_EQ(context["jvm_args"]["effective_args_preview"].front(), "-Xmx3G");
    EXPECT_EQ(context["fix_ops_hint"].size(), 3U);
    // Searches the whole body, so a path in a field that is not checked above is caught too.
    EXPECT_EQ(sent.find(home.string()), std::string::npos) << "the home folder's name went out";
}

// The whole context for one installed version, byte for byte once the machine's own values
// (Java, memory, launcher version, the temp folder) are put aside.
class CrashContextGolden : public ::testing::TestWithParam<std::string> {};

// Runs the command twice against the same home: once to learn the modpack folder's path, and once
// more with files in it. The second context is then cleared of values that differ between machines
// and runs, and compared with a recorded file.
TEST_P(CrashContextGolden, MatchesTheRecordedContext) {
    const std::string version = GetParam();
    test::TempDir temp;
    test::FakeHttpServer server{{.https = true, .hosts = {"backend.ruvo.test"}}};
    const auto record =
        test::TempDir::read(std::filesystem::path(RUVO_SHARED_FIXTURES) / "mojang/versions" / (version + ".json"));
    const nlohmann::ordered_json manifest{{"versions",
                                           {{{"id", version},
                                             {"url", server.url("/v1/" + version + ".json")},
                                             {"sha1", core::digest_hex(record, "sha1").value()}}}}};
    server.route("GET", "/mc/game/version_manifest_v2.json", {.body = manifest.dump()});
    // Only the request matters here, so the answer is the smallest useful one.
    server.route("POST", "/crashanalysisApi/index.php", {.body = R"({"cause":"x","commands":[],"direct_fix":false})"});
    core::http::Endpoints routes;
    server.apply_to(routes);
    const nlohmann::ordered_json file{{"mojang_meta", server.origin()},
                                      {"maker_backend", server.origin()},
                                      {"crash_analysis_api_key", std::string(64, 'b')},
                                      {"extra_ca_file", routes.extra_ca_file.string()},
                                      {"host_map", routes.host_map}};
    const auto endpoints_file = temp.write("endpoints.json", file.dump());
    const auto home = temp.path() / "home";
    // Installed: the record lies in the versions folder with the manifest's digest, so nothing
    // is downloaded.
    temp.write("home/RUVO/versions/" + version + "/" + version + ".json", record);
    const nlohmann::ordered_json settings{{"ram_gb", 3},
                                          {"selected_version", version},
                                          {"version_jvm_args", {{version, "-XX:+UseConcMarkSweepGC\n-Xss2M"}}}};
    temp.write("home/.minecraft/ruvo/settings.json", settings.dump());

    const auto sent_context = [&] {
        const auto run = call_child::run_ruvo_call(home, {"analyze_crash_logs", R"({"error": "Exit 1", "logs": []})"},
                                                   {{"RUVO_ENDPOINTS", endpoints_file.string()}});
        EXPECT_EQ(run.code, 0) << run.out << run.err;
        nlohmann::json context;
        // The server keeps the requests of both calls. The loop runs to the end, so the last POST
        // wins and the second call returns the second context.
        for (const auto& request : server.requests()) {
            if (request.method == "POST") context = nlohmann::json::parse(request.body)["context"];
        }
        return context;
    };
    // The first call shows where the active modpack's install folder is (the home folder's
    // name scrubbed); fill it and ask again.
    const std::string scrubbed_home = (temp.path() / "<user>").string();
    const std::string sent_folder = sent_context()["modpack_folder"].get<std::string>();
    // Must hold before the substr below, which cuts the prefix off by its length alone.
    ASSERT_TRUE(sent_folder.starts_with(scrubbed_home)) << sent_folder;
    // Turns the scrubbed path back into a real one relative to the temp folder: with the temp
    // folder /tmp/t, "/tmp/t/<user>/x" becomes "home/x".
    const std::string folder = "home" + sent_folder.substr(scrubbed_home.size());
    // Names in both cases, a file that is no jar and, below, a folder named like a jar: the
    // recorded context fixes how each of them is treated.
    for (const char* name : {"b.jar", "A.JAR", "c.txt"}) temp.write(folder + "/" + name, "x");
    std::filesystem::create_directories(temp.path() / folder / "d.jar");
    auto context = sent_context();
    for (const char* own : {"java", "max_ram_gb", "total_ram_gb", "launcher_version"}) {
        // Checked before the assignment, because operator[] would create a missing key and hide
        // its absence.
        EXPECT_TRUE(context.contains(own)) << own;
        context[own] = "<machine>";
    }
    // nlohmann::json keeps its keys sorted, so the text does not depend on the order in which the
    // fields were sent.
    std::string text = context.dump(2);
    // The temp folder's path is not part of the record, so each occurrence is replaced. The loop
    // ends because "<home>" does not contain the path searched for.
    for (std::size_t at; (at = text.find(scrubbed_home)) != std::string::npos;) {
        text.replace(at, scrubbed_home.size(), "<home>");
    }
    const auto golden = std::filesystem::path(RUVO_TOOLS_GOLDEN_DIR) / ("crash_context_" + version + ".json");
    // With the variable set, even to nothing, the file is recorded anew and the comparison then
    // reads it back. The temporary stream closes at the end of this statement, so the text is on
    // disk by then.
    if (std::getenv("RUVO_WRITE_GOLDEN")) std::ofstream(golden, std::ios::binary) << text;
    EXPECT_EQ(text, test::TempDir::read(golden));
}

INSTANTIATE_TEST_SUITE_P(Versions, CrashContextGolden, ::testing::Values("1.20.1", "1.12.2"),
                         [](const auto& test_case) {
                             std::string name = test_case.param;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "1.20.1" becomes "1_20_1".
                             std::ranges::replace(name, '.', '_');
                             return name;
                         });

}  // namespace
}  // namespace ruvo::tools
