#pragma once
// The receiver on a free loopback port, RUVO_IPC_PORT naming it, and a recording app handle.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/http_server.hpp"
#include "core/http_server_client.hpp"
#include "social/lan_ipc.hpp"
#include "support/loopback_port.hpp"
#include "support/recording_app_handle.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

namespace ruvo::social {

// A port nothing listens on right now.
inline std::uint16_t free_loopback_port() { return test::pick_free_loopback_port(); }

// Counts the ready announcement's last line, refused or not: the announcement runs on a task of
// its own, 800 ms after the bind, and must be over before the handle it speaks to goes.
class LinkAppHandle : public test::RecordingAppHandle {
public:
    using RecordingAppHandle::RecordingAppHandle;
    Result<void> emit(std::string_view event, std::string payload_json) override {
        if (event == "lan-ipc:log" && payload_json.find("Warte auf POST") != std::string::npos) ++announced;
        return RecordingAppHandle::emit(event, std::move(payload_json));
    }
    std::atomic<int> announced{0};
};

class LanIpcTest : public ::testing::Test {
protected:
    void start(LanIpcLinks links = {}) {
        port = free_loopback_port();
        env.reset();  // a restart: the old setting goes first, or its end would undo the new one
        env = std::make_unique<test::ScopedEnvSet>(test::ScopedEnvSet{
            {"RUVO_IPC_PORT", std::to_string(port).c_str()}, {"VOSMAREL_IPC_PORT", nullptr}});
        server = run_lan_ipc_server(app, port, std::move(links));
        ASSERT_TRUE(server) << "could not bind " << port;
        ++announcements;
    }
    void TearDown() override {
        server.reset();
        EXPECT_TRUE(test::wait_until([&] { return app.announced.load() >= announcements; }));
    }

    std::string host() const { return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"; }
    std::string get(std::string_view target, std::string_view extra = "", std::string_view method = "GET") const {
        return std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n" + host() + std::string(extra) + "\r\n";
    }
    std::string post(std::string_view target, std::string_view body,
                     std::string_view type = "Content-Type: application/json\r\n") const {
        return "POST " + std::string(target) + " HTTP/1.1\r\n" + host() + std::string(type) +
               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
    }
    test::RawAnswer ask(const std::string& request, bool head = false) {
        test::RawClient client(port);
        auto answer = client.exchange(request, head);
        EXPECT_TRUE(answer) << "no answer to " << request.substr(0, 60);
        return answer.value_or(test::RawAnswer{});
    }
    // The payloads of the events of that name, in order.
    std::vector<std::string> payloads(std::string_view name) const {
        std::vector<std::string> out;
        for (const auto& event : app.events())
            if (event.name == name) out.push_back(event.payload_json);
        return out;
    }

    test::TempDir app_data;
    LinkAppHandle app{app_data.path()};
    int announcements = 0;  // ready announcements started against `app`
    std::uint16_t port = 0;
    std::unique_ptr<test::ScopedEnvSet> env;
    std::unique_ptr<core::http_server::Server> server;
};

}  // namespace ruvo::social
