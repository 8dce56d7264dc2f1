// The server software's commands through ruvo-call, against a loopback fake of PaperMC's API
// reached through the endpoints file.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/http/endpoints.hpp"
#include "ruvo_call_child.hpp"
#include "support/fake_http_server.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::tools {
namespace {

TEST(ServerSoftwareCalls, PaperChannelsOfTheInstalledVersion) {
    test::TempDir temp;
    test::FakeHttpServer api{{.https = true, .hosts = {"api.paper.test"}, .default_port = true}};
    // The version in the path is the one in the configuration written further down. Two STABLE
    // builds and one BETA make both flags of the answer true.
    api.route("GET", "/v3/projects/paper/versions/1.21.4/builds",
              {.body = R"([{"id":10,"channel":"STABLE"},{"id":12,"channel":"STABLE"},{"id":15,"channel":"BETA"}])"});
    core::http::Endpoints routes;
    api.apply_to(routes);
    // paper_files names a loopback port this test does not serve, so the command has to find the
    // channels from the API alone. The CA file and host map let the child accept the fake's
    // certificate and reach it under its made-up name.
    const nlohmann::ordered_json file{{"paper_api", "https://api.paper.test"},
                                      {"paper_files", "https://127.0.0.1:9"},
                                      {"extra_ca_file", routes.extra_ca_file.string()},
                                      {"host_map", routes.host_map}};
    const auto endpoints_file = temp.write("endpoints.json", file.dump());
    const auto home = temp / "home";
    const std::vector<std::pair<std::string, std::string>> environment{{"RUVO_ENDPOINTS", endpoints_file.string()}};

    // The home folder holds no server yet, and without an installed version there is nothing to
    // look up, so the command refuses.
    auto run = call_child::run_ruvo_call(home, {"local_server_paper_channels"}, environment);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "Server configuration is missing.\n");

    temp.write("home/RUVO/servers/local/ruvo-server.json",
               R"({"name":"Friends","version":"1.21.4","memory_mb":2048,"java_major":21,)"
               R"("jar_sha1":"0123456789abcdef0123456789abcdef01234567","port":25566})");
    run = call_child::run_ruvo_call(home, {"local_server_paper_channels"}, environment);
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "{\"stable\":true,\"beta\":true}\n");
}

}  // namespace
}  // namespace ruvo::tools
