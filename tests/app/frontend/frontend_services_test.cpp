// Every screen that needs one of the maker's services, in headless Chromium against the real
// executable whose RUVO_ENDPOINTS file puts every service at a loopback port that refuses, and
// without a Discord application id (frontend/e2e/services.mjs): each says in words what could not
// be reached, with a retry where one helps, and pictures itself.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <string_view>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "accounts/account_store.hpp"
#include "app/startup/running_launcher.hpp"
#include "core/http/endpoints.hpp"
#include "core/folders.hpp"
#include "platform/known_folders.hpp"
#include "platform/process.hpp"
#include "platform/process_output.hpp"
#include "support/fake_server.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace frontend_services_detail {

namespace fs = std::filesystem;

// A loopback port bound but not listening, held for the test: a connection to it is refused at
// once, and nothing else can take it meanwhile. (Port 9 would do for the core, but the browser
// refuses to try it at all.)
class RefusingPort {
public:
    RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("no loopback port to hold");
        }
        port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(fd_); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    std::uint16_t port() const { return port_; }

private:
    int fd_;
    std::uint16_t port_ = 0;
};

// Every field at the refusing port, each in its kind's scheme (ws for the WebSocket ones).
void write_refusing_endpoints(const fs::path& file, std::uint16_t port) {
    core::http::Endpoints record;
    close_every_endpoint(record);
#define RUVO_REFUSE_AT_PORT(name, ...) record.name = fmt::format("{}:{}", record.name.substr(0, record.name.rfind(':')), port);
    RUVO_ENDPOINT_FIELDS(RUVO_REFUSE_AT_PORT)
#undef RUVO_REFUSE_AT_PORT
    std::ofstream(file) << endpoints_json(record).dump();
}

void store_player() {
    const auto in_a_day = std::chrono::duration_cast<std::chrono::seconds>(
                              (std::chrono::system_clock::now() + std::chrono::hours(24)).time_since_epoch())
                              .count();
    accounts::AccountStore store;
    store.accounts = {{.id = "00000000000000000000000000000002", .username = "Alex", .msa_refresh_token = "msa-refresh",
                       .mc_access_token = "mc-access", .mc_refresh_token = "", .expires_at = in_a_day}};
    store.active_account_id = store.accounts[0].id;
    ASSERT_TRUE(accounts::save_account_store(nullptr, store));
}

platform::Process spawn_launcher(const LauncherHome& home, const fs::path& endpoints) {
    platform::Command command;
    command.program = RUVO_EXECUTABLE;
    command.environment.set("RUVO_SHELL", "headless");
    command.environment.set("RUVO_CRASH_SUPERVISOR", "1");
    command.environment.set("RUVO_ENDPOINTS", endpoints.string());
    command.environment.unset("DISCORD_APPLICATION_ID");
    for (const auto& [name, value] : home.variables()) command.environment.set(name, value);
    command.stdout_mode = platform::Stdio::pipe;
    command.stderr_mode = platform::Stdio::pipe;
    auto child = platform::spawn(command);
    if (!child) throw std::runtime_error(child.error());
    return std::move(*child);
}

// The executable as the application itself on the headless shell, and its main window's address
// once the shell printed it. Killed at the end of the test.
class LauncherProcess {
public:
    LauncherProcess(const LauncherHome& home, const fs::path& endpoints) : process_(spawn_launcher(home, endpoints)) {
        streamer_ = std::thread([this] {
            (void)platform::stream_lines(
                process_, {.on_stdout_line = [this](std::string_view line) { note(line); },
                           .on_stderr_line = [this](std::string_view line) { errors_ += std::string(line) + "\n"; }});
            if (!seen_) address_.set_value("");
        });
    }
    ~LauncherProcess() {
        (void)process_.kill();
        streamer_.join();
    }
    LauncherProcess(const LauncherProcess&) = delete;
    LauncherProcess& operator=(const LauncherProcess&) = delete;

    // Empty when the launcher ended without opening its window; then errors() tells why.
    std::string address() { return opened_.get(); }
    const std::string& errors() const { return errors_; }

private:
    void note(std::string_view line) {
        constexpr std::string_view prefix = "RUVO_SHELL window main ";
        if (line.starts_with(prefix) && !seen_) {
            seen_ = true;
            address_.set_value(std::string(line.substr(prefix.size())));
        }
    }

    platform::Process process_;
    std::promise<std::string> address_;
    std::shared_future<std::string> opened_{address_.get_future().share()};
    bool seen_ = false;  // written by the streaming thread only
    std::string errors_;
    std::thread streamer_;
};

TEST(FrontendServices, EveryScreenSaysWhichServiceCouldNotBeReached) {
    // The Sharing panel belongs to an installed server.
    if (!have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
    LauncherHome home;
    store_player();
    const auto app_data = platform::app_data_dir();
    ASSERT_TRUE(app_data);
    lay_out_fake_server(*app_data / core::app_folder_name / "servers" / "local");
    const fs::path endpoints = home.root() / "endpoints.json";
    const RefusingPort refusing;
    write_refusing_endpoints(endpoints, refusing.port());
    // A file the launcher refused would send it to the public services instead.
    const auto readable = core::http::read_endpoints_file(endpoints);
    ASSERT_TRUE(readable) << readable.error();
    ScopedEnv dist{"RUVO_E2E_DIST", RUVO_FRONTEND_DIST};

    LauncherProcess launcher(home, endpoints);
    const std::string address = launcher.address();
    ASSERT_FALSE(address.empty()) << launcher.errors();
    const fs::path shots = fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend";
    const auto run = run_tool({"node", (fs::path(RUVO_FRONTEND_DIR) / "e2e" / "services.mjs").string(), address,
                               shots.string()},
                              RUVO_FRONTEND_DIR);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    for (const char* screen : {"catalogue", "play-together", "friends", "sharing", "default-videos", "discord",
                               "updates"}) {
        EXPECT_TRUE(fs::exists(shots / fmt::format("services-{}.png", screen))) << screen;
    }
}

}  // namespace frontend_services_detail
}  // namespace ruvo::test
