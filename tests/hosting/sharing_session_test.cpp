#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "core/command_body.hpp"
#include "hosting/account_change.hpp"
#include "hosting/sharing/hosting_config.hpp"
#include "hosting/sharing/sharing_session.hpp"
#include "scripted_relay_agent.hpp"
#include "sharing_fixture.hpp"
#include "support/wait_until.hpp"

namespace ruvo::hosting::testing {
namespace {

class SharingSession : public SharingFixture {
protected:
    SharingSession() { set_relay_agent(agent); }
    ~SharingSession() override {
        stop_public_sharing(*hosting);
        set_relay_agent(nullptr);
    }

    HostingStatus status() { return local_hosting_status(*app, *hosting); }
    Result<HostingStatus> start() { return local_hosting_start(app, *hosting, *server); }
    std::string start_error() {
        auto started = start();
        return started ? "(started)" : started.error();
    }
    bool phase_is(std::string_view phase) {
        return test::wait_until([&] { return status().phase == phase; });
    }
    std::string network_mode() {
        std::lock_guard lock(network->mutex);
        return network->mode;
    }

    std::shared_ptr<ScriptedRelayAgent> agent = std::make_shared<ScriptedRelayAgent>();
};

TEST_F(SharingSession, TheStatusBeforeAnySetupIsOfflineAndNotConfigured) {
    EXPECT_EQ(status(), (HostingStatus{.configured = false, .phase = "offline", .host = std::nullopt,
                                       .local_port = 25566, .message = std::nullopt}));
    EXPECT_EQ(json::write_record_compact(status()),
              R"({"configured":false,"phase":"offline","host":null,"local_port":25566,"message":null})");
}

TEST_F(SharingSession, AStartIsRefusedInTheOrderOfItsChecks) {
    EXPECT_EQ(start_error(), "Start your local server and wait for Running before sharing.");
    set_running();
    EXPECT_EQ(start_error(), "Import your RUVO sharing setup to connect to the public relay.");
    store_setup(managed_setup(host_1, token_1, owner_b));
    EXPECT_EQ(start_error(), "This address belongs to another Minecraft account. Choose an address for your active account.");
    {
        test::ScopedEnv only_one("RUVO_LOCAL_HOSTING_HOST", "");
        EXPECT_EQ(start_error(), "The native relay environment settings are incomplete or invalid.");
        EXPECT_FALSE(status().configured);
    }
    server->closing->store(true);
    EXPECT_EQ(start_error(), "RUVO is closing.");
    EXPECT_EQ(agent->registrations(), 0u);
    EXPECT_EQ(hosting->generation, 0u);
}

TEST_F(SharingSession, TheEnvironmentSettingsReplaceTheStoredSetup) {
    set_running();
    const std::string url = configured_relay_endpoint();
    test::ScopedEnvSet env{{"RUVO_LOCAL_HOSTING_URL", url.c_str()},
                           {"RUVO_LOCAL_HOSTING_HOST", host_2.c_str()},
                           {"RUVO_LOCAL_HOSTING_TOKEN", token_2.c_str()}};
    ASSERT_TRUE(start());
    ASSERT_TRUE(test::wait_until([&] { return agent->registrations() == 1; }));
    EXPECT_EQ(agent->registration(0).host, host_2);
    EXPECT_EQ(agent->registration(0).token, token_2);
    EXPECT_EQ(agent->registration(0).local_port, 25570);
}

TEST_F(SharingSession, ASessionGoesOnlineAndADroppedRelayLeavesTheFailureMessage) {
    set_running();
    store_setup(managed_setup());
    auto started = start();
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(started->phase, "connecting");
    EXPECT_EQ(started->host, host_1);
    EXPECT_EQ(network_mode(), "tunnel");
    EXPECT_EQ(start_error(), "Public sharing is already running.");
    EXPECT_EQ(hosting->generation, 1u);

    agent->open(0);
    ASSERT_TRUE(phase_is("online"));
    EXPECT_EQ(agent->registration(0).token, token_1);
    ASSERT_TRUE(test::wait_until([&] { return agent->loops() == 1; }));
    agent->drop_connection();
    ASSERT_TRUE(phase_is("error"));
    EXPECT_EQ(status().message,
              "The sharing connection failed or disconnected. Check your local server and relay setup.");
    EXPECT_FALSE(is_sharing_active(*hosting));
    EXPECT_EQ(network_mode(), "offline");

    // A new start clears the message.
    auto again = start();
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->message, std::nullopt);
    EXPECT_EQ(again->phase, "connecting");
}

TEST_F(SharingSession, AFailedRegistrationEndsInErrorWithoutItsOwnText) {
    set_running();
    store_setup(manual_setup());
    ASSERT_TRUE(start());
    agent->open(0, "relay said: bad token " + token_1);
    ASSERT_TRUE(phase_is("error"));
    EXPECT_EQ(status().message,
              "The sharing connection failed or disconnected. Check your local server and relay setup.");
}

TEST_F(SharingSession, AStopDuringTheRegistrationStaysOffline) {
    set_running();
    store_setup(manual_setup());
    ASSERT_TRUE(start());
    ASSERT_TRUE(test::wait_until([&] { return agent->waiting() == 1; }));
    EXPECT_EQ(local_hosting_stop(*app, *hosting).phase, "offline");
    // The stop aborted the task: its registration no longer waits.
    ASSERT_TRUE(test::wait_until([&] { return agent->waiting() == 0; }));
    agent->open(0);
    EXPECT_EQ(status().phase, "offline");
    EXPECT_EQ(agent->loops(), 0);
}

TEST_F(SharingSession, OnlyTheNewestStartCanSetOnline) {
    set_running();
    store_setup(manual_setup());
    ASSERT_TRUE(start());
    ASSERT_TRUE(test::wait_until([&] { return agent->registrations() == 1; }));
    stop_public_sharing(*hosting);
    ASSERT_TRUE(start());
    ASSERT_TRUE(test::wait_until([&] { return agent->registrations() == 2; }));
    agent->open(0);
    // Without the abort the first task would reach its generation check; either way its
    // registration must be dropped without touching the newer session.
    EXPECT_EQ(status().phase, "connecting");
    agent->open(1);
    EXPECT_TRUE(phase_is("online"));
    EXPECT_EQ(hosting->generation, 2u);
}

TEST_F(SharingSession, AStopWithoutASessionClearsTheMessageAndLeavesTheNetworkAlone) {
    hosting->phase = "error";
    hosting->message = "old failure";
    const auto stopped = local_hosting_stop(*app, *hosting);
    EXPECT_EQ(stopped.phase, "offline");
    EXPECT_EQ(stopped.message, std::nullopt);
    EXPECT_EQ(network_mode(), "tunnel");
}

TEST_F(SharingSession, AnAccountSwitchEndsTheSessionOfItsSetupOwnerOnly) {
    struct Case {
        const char* name;
        bool managed;
        std::function<void(SharingSession&)> change;
        const char* phase_after;
    };
    const Case cases[] = {
        {"another account", true, [](SharingSession& t) { t.sign_in(owner_b); }, "offline"},
        {"nobody signed in", true, [](SharingSession& t) { t.sign_out(); }, "offline"},
        {"the same id with dashes and capitals", true,
         [](SharingSession& t) { t.sign_in("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"); }, "online"},
        {"an unreadable account store", true,
         [](SharingSession& t) { std::ofstream(t.data_dir() / "accounts.json") << "\xff"; }, "online"},
        {"a setup without an owner", false, [](SharingSession& t) { t.sign_in(owner_b); }, "online"},
    };
    set_running();
    std::size_t registration = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sign_in(owner_a);
        store_setup(c.managed ? managed_setup() : manual_setup());
        ASSERT_TRUE(start());
        agent->open(registration++);
        ASSERT_TRUE(phase_is("online"));
        c.change(*this);
        EXPECT_EQ(status().phase, c.phase_after);
        stop_public_sharing(*hosting);
    }
}

TEST_F(SharingSession, TheAccountHookEndsASessionOfAnotherOwner) {
    set_running();
    store_setup(managed_setup());
    ASSERT_TRUE(start());
    sign_in(owner_b);
    local_hosting_states(*app);
    EXPECT_FALSE(is_sharing_active(*hosting));
    EXPECT_EQ(hosting->phase, "offline");
}

// The setup is replaced between the start's first check and its session: the session must use
// the replacement, not the old host and token.
TEST_F(SharingSession, AStartUsesTheSetupStoredWhenItsSessionBegins) {
    set_running();
    store_setup(managed_setup(host_1, token_1));
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, setup_file().parent_path().c_str(), IN_CLOSE_NOWRITE), 0);

    std::unique_lock held(hosting->mutex);
    std::thread starter([&] { EXPECT_TRUE(start()); });
    // The start's first read of the setup has ended; it now waits for the sharing lock.
    bool read = false;
    alignas(inotify_event) char buffer[4096];
    while (!read) {
        const auto length = ::read(watch, buffer, sizeof buffer);
        ASSERT_GT(length, 0);
        for (char* at = buffer; at < buffer + length;) {
            auto* event = reinterpret_cast<inotify_event*>(at);
            if (event->len > 0 && std::string_view(event->name) == "local.json") read = true;
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    store_setup(managed_setup(host_2, token_2));
    held.unlock();
    starter.join();
    ASSERT_TRUE(test::wait_until([&] { return agent->registrations() == 1; }));
    EXPECT_EQ(agent->registration(0).host, host_2);
    EXPECT_EQ(agent->registration(0).token, token_2);
}

}  // namespace
}  // namespace ruvo::hosting::testing

namespace ruvo::hosting::testing {
namespace {

// The server's automation starts sharing through the base layer's hook, which start-up fills.
TEST_F(SharingSession, TheBaseLayersStartUsesTheRegisteredStarter) {
    set_running();
    store_setup(manual_setup());
    set_public_sharing_starter(nullptr);
    EXPECT_EQ(start_public_sharing(app, *hosting).error(), core::not_available_text("local_hosting_start"));
    set_public_sharing_starter(&start_public_sharing_with_server);
    auto started = start_public_sharing(app, *hosting);
    set_public_sharing_starter(nullptr);
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(started->phase, "connecting");
    EXPECT_TRUE(is_sharing_active(*hosting));
}

}  // namespace
}  // namespace ruvo::hosting::testing

namespace ruvo::hosting::testing {
namespace {

// The three variables are read in a child of its own, where setting them races no other thread.
TEST_F(SharingSession, AnyOfTheThreeVariablesSelectsTheEnvironmentMode) {
    store_setup(manual_setup(host_1, token_1));
    const std::string url = configured_relay_endpoint();
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, std::string>> variables;
        std::string expected;  // the host, or the error
    };
    const Case cases[] = {
        {"no variable: the stored setup", {}, host_1},
        {"only an empty host", {{"RUVO_LOCAL_HOSTING_HOST", ""}}, std::string(environment_invalid_text)},
        {"only a token", {{"RUVO_LOCAL_HOSTING_TOKEN", token_2}}, std::string(environment_invalid_text)},
        {"all three", {{"RUVO_LOCAL_HOSTING_URL", url}, {"RUVO_LOCAL_HOSTING_HOST", host_2}, {"RUVO_LOCAL_HOSTING_TOKEN", token_2}},
         host_2},
        {"a plain ws relay elsewhere",
         {{"RUVO_LOCAL_HOSTING_URL", "ws://relay.example.com/tunnel"}, {"RUVO_LOCAL_HOSTING_HOST", host_2},
          {"RUVO_LOCAL_HOSTING_TOKEN", token_2}},
         std::string(environment_invalid_text)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int pipe_fds[2];
        ASSERT_EQ(::pipe(pipe_fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (const auto& [name, value] : c.variables) ::setenv(name, value.c_str(), 1);
            auto config = resolve_hosting_config(*app);
            const std::string answer = config ? config->host : config.error();
            (void)!::write(pipe_fds[1], answer.data(), answer.size());
            ::_exit(0);
        }
        ::close(pipe_fds[1]);
        std::string answer;
        char buffer[512];
        for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, std::size_t(n));
        ::close(pipe_fds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_EQ(answer, c.expected);
    }
}

}  // namespace
}  // namespace ruvo::hosting::testing
