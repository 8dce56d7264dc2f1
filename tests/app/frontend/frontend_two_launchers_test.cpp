// "Play together" end to end: two real launchers on the headless shell, each in a home of its
// own with its own receiver and guest port, both signed in to the Minecraft services fake, and
// the loopback signalling service between their pages. frontend/e2e/play_together.mjs drives
// both pages in headless Chromium, stands in the game's LAN world with minecraft-protocol and
// plays through the guest's port with the library's client; then the host approves a world the
// game offered with the transfer file's token.

#include <functional>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "accounts/account_store.hpp"
#include "app/startup/running_launcher.hpp"
#include "core/folders.hpp"
#include "hosting/sharing/signaling_login.hpp"
#include "platform/known_folders.hpp"
#include "platform/process.hpp"
#include "platform/process_output.hpp"
#include "settings/instances.hpp"
#include "support/fake_minecraft_services.hpp"
#include "support/fake_server.hpp"
#include "support/fake_signaling.hpp"
#include "support/peers/game_peers.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace frontend_play_together_detail {

namespace fs = std::filesystem;

// The paths of one home as its launcher will see them; read while that home's variables are set.
struct HomePaths {
    fs::path app_data;
    fs::path game_dir;
    fs::path transfer_file;
};

HomePaths paths_of_current_home() {
    const fs::path game_dir = settings::active_game_dir();
    return {*platform::app_data_dir() / core::app_folder_name, game_dir, game_dir / "ruvo" / "ruvoui-transpher.json"};
}

// Into the home whose variables stand now, as its launcher will read it.
void sign_in(const FakeAccount& account) {
    ASSERT_TRUE(accounts::save_account_store(
        nullptr, {{{account.profile_id, account.profile_name, account.microsoft_refresh_token, account.minecraft_access_token, "",
                 4102444800, {}}},
               account.profile_id}));
}

// Both launchers hand their pages the signalling fake's address from this record.
void write_endpoints_file(const fs::path& file, const FakeMinecraftServices& services, const FakeSignaling& signaling) {
    core::http::Endpoints record;
    close_every_endpoint(record);
    services.apply_to(record);
    const std::string url = signaling.url();
    record.signaling = url.substr(0, url.rfind('/'));
    std::ofstream(file) << test::endpoints_json(record).dump();
}

// A level.dat of a world saved with data version 4189, gzipped by Python.
void write_offered_level_dat(const fs::path& file) {
    fs::create_directories(file.parent_path());
    run_tool_ok({"python3", "-c", R"(import gzip, struct, sys
def s(t): b = t.encode(); return struct.pack('>H', len(b)) + b
def named(t, n): return bytes([t]) + s(n)
body = named(10, '') + named(10, 'Data') + named(8, 'LevelName') + s('Survival')
body += named(3, 'DataVersion') + struct.pack('>i', 4189) + named(4, 'RandomSeed') + struct.pack('>q', 5) + b'\0\0'
open(sys.argv[1], 'wb').write(gzip.compress(body)))", file.string()});
}

void lay_out_server_with_a_world_to_offer(const HomePaths& home, const TempDir& scratch) {
    const fs::path server_dir = home.app_data / "servers" / "local";
    lay_out_fake_server(server_dir, {});
    const nlohmann::json version = {{"id", "1.21.4"}, {"world_version", 4189}, {"pack_version", {{"data_major", 61}}}};
    const auto jar = python_zip(scratch, "server.jar",
                                {{"version.json", version.dump()},
                                 {"data/minecraft/dimension_type/overworld.json", R"({"height":384,"min_y":-64,"logical_height":384})"}});
    fs::copy_file(jar, server_dir / "server.jar", fs::copy_options::overwrite_existing);
    write_offered_level_dat(home.game_dir / "saves" / "Survival" / "level.dat");
}

// One launcher as its own process, its output on pipes.
struct ChildLauncher {
    platform::Process process;
    std::string address;
};

ChildLauncher start_launcher(const LauncherHome& home, const fs::path& endpoints,
                             const std::vector<std::pair<std::string, std::string>>& extra) {
    platform::Command command;
    // Line by line: the test kills the launchers at the end and reads their proxies' lines.
    command.program = "stdbuf";
    command.args = {"-oL", "-eL", RUVO_EXECUTABLE};
    command.environment.set("RUVO_SHELL", "headless");
    command.environment.set("RUVO_CRASH_SUPERVISOR", "1");
    command.environment.set("RUVO_ENDPOINTS", endpoints.string());
    command.environment.unset("DISCORD_APPLICATION_ID");
    for (const auto& [name, value] : home.variables()) command.environment.set(name, value);
    for (const auto& [name, value] : extra) command.environment.set(name, value);
    command.stdout_mode = platform::Stdio::pipe;
    command.stderr_mode = platform::Stdio::pipe;
    auto child = platform::spawn(command);
    if (!child) throw std::runtime_error(child.error());
    return {std::move(*child), {}};
}

// Copies the launcher's output into `log` until it ends; hands over the page's address.
std::thread stream_output(platform::Process& process, const fs::path& log, std::promise<std::string>& address) {
    return std::thread([&process, log, &address] {
        std::ofstream out(log);
        bool seen = false;
        const auto line_to = [&](std::string_view prefix) {
            return [&, prefix](std::string_view line) {
                out << prefix << line << '\n';
                out.flush();
                constexpr std::string_view window = "RUVO_SHELL window main ";
                if (!seen && line.starts_with(window)) {
                    seen = true;
                    address.set_value(std::string(line.substr(window.size())));
                }
            };
        };
        (void)platform::stream_lines(process, {.on_stdout_line = line_to(""), .on_stderr_line = line_to("! ")});
        if (!seen) address.set_value("");
    });
}

std::size_t count_of(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

std::string text_of(const fs::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FrontendPlayTogether, AFriendPlaysInAWorldOpenedToLanThroughTwoLaunchersAndTheSignallingService) {
    RUVO_NEED_GAME_PEERS();
    if (!have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    FakeMinecraftServices services;
    const FakeAccount& account = services.account();
    FakeSignaling signaling([&](const std::string& user, const std::string& server_id, const std::string& challenge) {
        return user == account.profile_name && server_id == hosting::signaling_server_id(challenge) && services.saw_join(server_id);
    });
    TempDir scratch;
    const fs::path endpoints = scratch.path() / "endpoints.json";
    write_endpoints_file(endpoints, services, signaling);

    LauncherHome guest_home;
    const HomePaths guest_paths = paths_of_current_home();
    sign_in(account);
    LauncherHome host_home;  // its variables stand from here on
    const HomePaths host_paths = paths_of_current_home();
    sign_in(account);
    lay_out_server_with_a_world_to_offer(host_paths, scratch);

    const fs::path shots = fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend";
    fs::create_directories(shots);
    const auto host_ipc = std::to_string(free_loopback_port());
    const auto guest_ipc = std::to_string(free_loopback_port());
    const auto guest_port = std::to_string(free_loopback_port());
    auto host = start_launcher(host_home, endpoints, {{"RUVO_IPC_PORT", host_ipc}});
    auto guest = start_launcher(guest_home, endpoints, {{"RUVO_IPC_PORT", guest_ipc}, {"RUVO_GUEST_PORT", guest_port}});
    std::promise<std::string> host_address, guest_address;
    auto host_output = stream_output(host.process, shots / "play-together-host.log", host_address);
    auto guest_output = stream_output(guest.process, shots / "play-together-guest.log", guest_address);
    // However the test ends: both launchers go, and their output is read to its end.
    struct Ending {
        std::function<void()> step;
        ~Ending() { step(); }
    } ending{[&] {
        (void)host.process.kill();
        (void)guest.process.kill();
        if (host_output.joinable()) host_output.join();
        if (guest_output.joinable()) guest_output.join();
    }};
    const auto end_launchers = [&] { ending.step(); };
    host.address = host_address.get_future().get();
    guest.address = guest_address.get_future().get();
    if (host.address.empty() || guest.address.empty()) {
        end_launchers();
        FAIL() << "a launcher did not open its page\nhost:\n"
               << text_of(shots / "play-together-host.log") << "\nguest:\n"
               << text_of(shots / "play-together-guest.log");
    }

    // The game's offer of a world, with the token the host's launcher wrote for it.
    ASSERT_TRUE(wait_until([&] { return fs::exists(host_paths.transfer_file); }));
    const auto bridge = nlohmann::json::parse(TempDir::read(host_paths.transfer_file)).at("server_world_import");
    const nlohmann::json offer = {{"protocol", 1}, {"server_id", "s-0123456789abcdef"}, {"save_folder", "Survival"},
                                  {"display_name", "From the game"}};
    std::string answer;
    ASSERT_TRUE(wait_until([&] {
        answer = run_tool({"curl", "-s", "-w", " %{http_code}", "-H", "Content-Type: application/json", "-H",
                           "Authorization: Bearer " + bridge.at("token").get<std::string>(), "--data", offer.dump(),
                           bridge.at("endpoint").get<std::string>()})
                     .output;
        return answer.ends_with(" 202");  // the receiver starts on its own task
    })) << answer;

    ScopedEnv dist{"RUVO_E2E_DIST", RUVO_FRONTEND_DIST};
    ScopedEnv peers{"RUVO_TEST_PEERS_DIR", RUVO_TEST_PEERS_DIR};
    ScopedEnv guest_page{"RUVO_E2E_GUEST_PAGE", guest.address.c_str()};
    ScopedEnv service{"RUVO_E2E_SIGNALING", signaling.url().c_str()};
    ScopedEnv receiver{"RUVO_E2E_HOST_IPC", host_ipc.c_str()};
    ScopedEnv told_port{"RUVO_E2E_GUEST_PORT", guest_port.c_str()};
    const auto relay_dir = (fs::path(RUVO_FRONTEND_DIR).parent_path() / "tests" / "relay").string();
    ScopedEnv relay{"RUVO_E2E_RELAY_DIR", relay_dir.c_str()};
    ScopedEnv import_name{"RUVO_E2E_IMPORT_NAME", "From the game"};
    const auto run = run_tool({"node", (fs::path(RUVO_FRONTEND_DIR) / "e2e" / "play_together.mjs").string(), host.address,
                               shots.string()},
                              RUVO_FRONTEND_DIR);
    end_launchers();
    ASSERT_EQ(run.exit_code, 0) << run.output << "\nhost:\n"
                                << text_of(shots / "play-together-host.log") << "\nguest:\n"
                                << text_of(shots / "play-together-guest.log");

    // The host, the guest's try with a code nobody hosts, the guest twice.
    EXPECT_EQ(signaling.admitted(), std::vector<std::string>(4, account.profile_name));
    EXPECT_EQ(signaling.refused(), 0u);
    EXPECT_EQ(signaling.pairings(), 2u);
    EXPECT_GT(signaling.forwarded_bytes(), std::size_t{4} << 20) << "2 MiB each way went through the service";
    EXPECT_TRUE(fs::exists(host_paths.game_dir / "saves" / "Survival" / "level.dat"));
    // The launcher's own lines: the guest proxy kept its port through every client, the host proxy
    // was armed once per client.
    const auto host_log = text_of(shots / "play-together-host.log");
    const auto guest_log = text_of(shots / "play-together-guest.log");
    EXPECT_NE(guest_log.find("[Guest TCP Proxy] Ready for next Minecraft join on port " + guest_port), std::string::npos) << guest_log;
    EXPECT_EQ(count_of(guest_log, "[Guest TCP Proxy] Bound listener on"), 2u) << "one start per join, none between the clients";
    EXPECT_NE(host_log.find("[Host TCP Proxy] Connected to Minecraft LAN on port"), std::string::npos) << host_log;
}

}  // namespace frontend_play_together_detail
}  // namespace ruvo::test
