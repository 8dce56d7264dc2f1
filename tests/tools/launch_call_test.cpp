// launch_minecraft through ruvo-call: the real command path in a child process, the game's file
// hosts faked on loopback (named in an RUVO_ENDPOINTS file), a compiled stand-in game.

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ruvo_call_child.hpp"
#include "support/fake_game.hpp"
#include "support/fake_mojang_services.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::tools {
namespace {

using namespace std::chrono_literals;

class RuvoCallLaunch : public test::TempDirTest {
protected:
    void SetUp() override {
        if (!test::have_fake_game_jdk()) GTEST_SKIP() << "no Java 17 JDK";
        mojang = std::make_unique<test::FakeMojangServices>(test::FakeMojangOptions{.client_jar = test::fake_game_jar()});
        core::http::Endpoints routes;
        mojang->apply_to(routes);
        nlohmann::ordered_json file{{"mojang_meta", routes.mojang_meta},
                                    {"mojang_assets", routes.mojang_assets},
                                    {"extra_ca_file", routes.extra_ca_file.string()},
                                    {"host_map", routes.host_map}};
        // Services these tests do not fake point at a loopback port where nothing should listen,
        // so a stray request fails on this machine instead of reaching a real host.
        for (const char* closed : {"minecraft_services", "microsoft_login", "xbox_user_auth", "xsts_auth",
                                   "adoptium_api", "fabric_meta", "forge_files", "forge_maven", "neoforge_maven"}) {
            file[closed] = "http://127.0.0.1:9";
        }
        temp.write("endpoints.json", file.dump());
        // Plain tokens: the child seals them on its first load.
        temp.write("RUVO/accounts.json", R"({"active_account_id":"a","accounts":[{"id":"a","username":"Tester",)"
                                         R"("msa_refresh_token":"refresh","mc_access_token":"the-access-token",)"
                                         R"("expires_at":4102444800}]})");
        test::write_fake_game_properties(temp / ".minecraft", {.exit_code = 0, .live_ms = 2500});
    }

    call_child::RuvoCallOutcome call(std::vector<std::string> args) {
        return call_child::run_ruvo_call(temp.path(), std::move(args),
                                         {{"XDG_CONFIG_HOME", (temp / "config").string()},
                                          {"RUVO_ENDPOINTS", (temp / "endpoints.json").string()}});
    }

    std::unique_ptr<test::FakeMojangServices> mojang;
};

TEST_F(RuvoCallLaunch, StartsTheGameAndAnswersNull) {
    const auto run = call({"launch_minecraft", R"({"accountId": "a", "versionId": "1.20.1"})"});
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    // The launch log goes to standard output too ("[VO] "); the answer is the first other line.
    std::string answer;
    // Walks the output line by line. For "[VO] x\nnull\n" the first newline is at 6, so at becomes
    // 7 and the next line read is "null", which ends the loop. A last line without a newline still
    // works: substr clamps the oversized length and at jumps to the end. If every line is a log
    // line, answer stays empty and the check below fails.
    for (std::size_t at = 0; at < run.out.size();) {
        const auto end = run.out.find('\n', at);
        const std::string line = run.out.substr(at, end - at);
        at = end == std::string::npos ? run.out.size() : end + 1;
        if (!line.starts_with("[VO] ")) {
            answer = line;
            break;
        }
    }
    EXPECT_EQ(answer, "null");
    EXPECT_NE(run.out.find(R"({"message":"Minecraft started!","progress":1.0})"), std::string::npos);
    EXPECT_EQ(run.out.find("the-access-token"), std::string::npos) << "the token reached the events";

    // The game is a process of its own and may save its command line after ruvo-call has answered,
    // hence the wait.
    const auto cmdline = test::wait_for_fake_game_cmdline(temp / ".minecraft");
    ASSERT_FALSE(cmdline.empty()) << "the game saved no command line";
    EXPECT_NE(std::ranges::find(cmdline, "net.minecraft.client.main.Main"), cmdline.end());
    // Exactly one argument is the token: this shows that the launch used it, so its absence from
    // the output above means something.
    EXPECT_EQ(std::ranges::count(cmdline, std::string("the-access-token")), 1);
}

TEST_F(RuvoCallLaunch, AnUnusableModsFolderRejectsWithThePayloadAsJson) {
    const auto run = call({"launch_minecraft", R"({"accountId": "a", "versionId": "1.20.1", "modsDir": "../x"})"});
    EXPECT_EQ(run.code, 1) << run.err;
    // Compared as text, so key order and compact spacing count too.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')),  // nothing ran that logs
              R"({"analysis":{"detail":"Invalid mods folder.","suggestions":[],"title":"Invalid mods folder"},)"
              R"("logs":[],"message":"Invalid mods folder.","version_id":"1.20.1"})");
    // The folder is refused before anything is asked of the fake hosts.
    EXPECT_EQ(mojang->request_paths(), std::vector<std::string>{});
}

}  // namespace
}  // namespace ruvo::tools
