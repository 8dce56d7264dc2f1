// The in-game link through the real start-up: the receiver that setup_app starts, the page's
// social store, the Mods panel and the Friends screen in headless Chromium (scenario
// e2e/social.mjs).

#include <filesystem>
#include <fstream>
#include <sstream>
#include <mutex>
#include <vector>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/startup/running_launcher.hpp"
#include "core/http_server.hpp"
#include "support/fake_game.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace {

namespace fs = std::filesystem;

// The script gets the launcher's page address and the picture folder as its two arguments.
// Everything else the test hands over stands in RUVO_E2E_ variables, so those must be set before
// this call.
ToolRun run_social_scenario(const std::string& address) {
    const fs::path frontend = RUVO_FRONTEND_DIR;
    const fs::path shots = fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend";
    return run_tool({"node", (frontend / "e2e" / "social.mjs").string(), address, shots.string()}, frontend);
}

// The mod's side of the two requests, as Java 17's HttpClient sends them.
constexpr std::string_view mod_client_source = R"(
import java.net.URI;
import java.net.http.HttpClient;
import java.net.http.HttpRequest;
import java.net.http.HttpResponse;

public class SocialModClient {
    public static void main(String[] args) throws Exception {
        HttpClient client = HttpClient.newHttpClient();
        String[][] posts = {{"/send-request", "{\"username\":\"  Alex \"}"}, {"/invite-to-world", "{\"player\":\"Steve\"}"}};
        for (String[] post : posts) {
            HttpRequest request = HttpRequest.newBuilder(URI.create("http://127.0.0.1:" + args[0] + post[0]))
                .header("Content-Type", "application/json").POST(HttpRequest.BodyPublishers.ofString(post[1])).build();
            System.out.println(post[0] + " " + client.send(request, HttpResponse.BodyHandlers.ofString()).statusCode());
        }
    }
}
)";

// Binding to port 0 lets the system pick an unused port. The probe goes out of scope on return,
// which leaves the number for the launcher's receiver to bind. A failed bind gives 0.
std::uint16_t free_receiver_port() {
    auto probe = core::http_server::Server::bind("127.0.0.1", 0);
    return probe ? (*probe)->local_port() : 0;
}

// The world-invite log the launcher keeps in its data folder, whole; empty when there is none.
std::string world_invite_log(const fs::path& home) {
    // The search goes through the whole home, so the test doesn't depend on which subfolder holds
    // the log; the first file of that name wins.
    for (const auto& entry : fs::recursive_directory_iterator(home))
        if (entry.path().filename() == "world-invite.log") {
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            return text.str();
        }
    return {};
}

TEST(FrontendSocial, TheModsRequestsShowInThePanelsAndWhatThePageHoldsReachesItsNextPolls) {
    if (!have_fake_game_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    const TempDir classes;
    const auto source = classes.write("SocialModClient.java", mod_client_source);
    // The class file lands in the temporary folder that RUVO_E2E_MOD_CLASSES names below, so
    // `classes` has to outlive the scenario.
    run_tool_ok({(fake_game_java_home / "bin" / "javac").string(), "-d", classes.path().string(), source.string()});
    ScopedEnvSet mod_client{{"RUVO_E2E_JAVA", fake_game_java().c_str()},
                            {"RUVO_E2E_MOD_CLASSES", classes.path().c_str()}};

    LauncherHome home;
    ScopedEndpoints offline{close_every_endpoint};
    ScopedEnv dist{"RUVO_E2E_DIST", RUVO_FRONTEND_DIST};
    const std::string port = std::to_string(free_receiver_port());
    // One number under two names: the first is set for the launcher, the second for the scenario.
    // Both must stand before the launcher starts.
    ScopedEnvSet ports{{"RUVO_IPC_PORT", port.c_str()}, {"RUVO_E2E_IPC_PORT", port.c_str()}};

    // Declared before the launcher because its listeners hold references to both; locals go in
    // reverse order, so the launcher ends first.
    std::mutex mutex;
    std::vector<std::string> heard;  // what the core sent the pages of the link's events
    RunningLauncher launcher({"ruvo"}, [&](shell::App& app) {
        // `name` is captured by value since the loop variable changes with each round, while
        // `mutex` and `heard` are shared by reference.
        for (const char* name : {"mod-friend-action", "mod-invite-to-world", "mod-refresh-friends"})
            app.listen(name, [&, name](const std::string& payload) {
                std::lock_guard lock(mutex);
                heard.push_back(std::string(name) + " " + payload);
            });
    });
    const auto run = run_social_scenario(launcher.address());
    ASSERT_EQ(run.exit_code, 0) << run.output;

    EXPECT_THAT(world_invite_log(home.root()), ::testing::HasSubstr("[INFO] invite-to-world Steve carried out\n"));
    std::lock_guard lock(mutex);
    // Order, repeats and further events don't matter here, as polls can come more than once. The
    // mod posts "  Alex " and the event must carry "Alex"; its `player` field must arrive as
    // `username`.
    EXPECT_THAT(heard, ::testing::IsSupersetOf({R"(mod-friend-action {"action":"send-request","username":"Alex"})",
                                                R"(mod-invite-to-world {"username":"Steve"})",
                                                R"(mod-refresh-friends "poll")"}));
}

}  // namespace
}  // namespace ruvo::test
