#pragma once
// A FakeServer process attached to a LocalServerState the way a start attaches the server: an
// operation "starting" claims the state, the stop sender writes "stop" to the server's console
// (one request per process), and when the process ends its operation ends "stopped". The
// server echoes each console line on standard error ("console read: <line>"), which is read
// with its standard output, so a test sees what reached it even when it ignores a stop.
// Header-only: only test executables that link ruvo_server include it.
//
//     if (!test::have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
//     auto server = test::AttachedServer::start(state, home / "servers/local", {.ignore_stop = true});
//     ASSERT_TRUE(server->wait_until_ready());

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/pipe.hpp"
#include "platform/process.hpp"
#include "server/state/operation_guard.hpp"
#include "support/fake_server.hpp"
#include "support/loopback_port.hpp"
#include "support/wait_until.hpp"

namespace ruvo::test {

struct AttachedServerOptions {
    bool ignore_stop = false;
};

// A loopback port nobody listens on at the moment of asking.
inline std::uint16_t unused_loopback_port() { return pick_free_loopback_port(); }

class AttachedServer {
public:
    static std::unique_ptr<AttachedServer> start(server::LocalServerState& state, const std::filesystem::path& server_dir,
                                                 AttachedServerOptions options = {}) {
        auto guard = server::begin_server_operation(state, server::phase::starting);
        if (!guard) throw std::runtime_error(guard.error());
        return attach(std::move(*guard), server_dir, options);
    }

    // Lays the server out and spawns it for an operation already begun, as a start does after
    // its checks.
    static std::unique_ptr<AttachedServer> attach(server::ServerOperationGuard guard,
                                                  const std::filesystem::path& server_dir,
                                                  AttachedServerOptions options = {}) {
        FakeServerSetup setup{.port = unused_loopback_port()};
        setup.behaviour.misbehaviours.push_back(ServerMisbehaviour::stderr_lines);
        if (options.ignore_stop) setup.behaviour.misbehaviours.push_back(ServerMisbehaviour::ignore_stop);
        lay_out_fake_server(server_dir, setup);

        auto output = platform::make_pipe();
        if (!output) throw std::runtime_error(output.error());
        platform::Command command;
        command.program = fake_server_java().string();
        command.args = {"-Xmx256M", "-jar", "server.jar", "nogui"};
        command.working_folder = server_dir;
        command.stdin_mode = platform::Stdio::pipe;
        command.stdout_mode = command.stderr_mode = platform::Stdio::file;
        command.output_file = output->write.get();
        auto process = platform::spawn(command);
        if (!process) throw std::runtime_error(process.error());
        output->write.close();
        return std::unique_ptr<AttachedServer>(
            new AttachedServer(std::move(guard), std::move(*process), platform::PipeReader(std::move(output->read))));
    }

    ~AttachedServer() {
        (void)process_.kill();
        if (watcher_.joinable()) watcher_.join();
    }

    // Waits until a line holding `text` has come.
    bool wait_for_text(const std::string& text) {
        return wait_until([&] {
            std::lock_guard lock(mutex_);
            return std::any_of(lines_.begin(), lines_.end(),
                               [&](const std::string& line) { return line.find(text) != std::string::npos; });
        });
    }
    bool wait_until_ready() { return wait_for_text(std::string(fake_server_ready_line)); }
    bool heard_stop() { return wait_for_text("console read: stop"); }
    int stop_requests() const { return sender_->sent.load(); }
    bool ended() const { return ended_.load(); }
    void kill() { (void)process_.kill(); }

private:
    struct StopSender : server::StopRequestSender {
        platform::PipeWriter input;
        std::atomic<int> sent{0};
        explicit StopSender(platform::PipeWriter writer) : input(std::move(writer)) {}
        bool try_send() override {
            if (sent.load() > 0) return false;
            ++sent;
            return input.write_all("stop\n").has_value();
        }
    };

    AttachedServer(server::ServerOperationGuard guard, platform::Process process, platform::PipeReader output)
        : process_(std::move(process)),
          sender_(std::make_shared<StopSender>(std::move(*process_.take_stdin()))),
          output_(std::move(output)) {
        const auto data = guard.data();
        const auto id = guard.operation_id();
        {
            auto locked = data->lock();
            locked->stop_sender = sender_;
            locked->phase = server::phase::running;
        }
        guard.mark_finished();
        watcher_ = std::thread([this, data, id] { watch(data, id); });
    }

    void watch(std::shared_ptr<server::SharedServerData> data, std::uint64_t id) {
        std::string pending;
        char buffer[4096];
        while (true) {
            auto got = output_.read(buffer);
            if (!got || *got == 0) break;
            pending.append(buffer, *got);
            for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
                std::lock_guard lock(mutex_);
                lines_.push_back(pending.substr(0, end));
                pending.erase(0, end + 1);
            }
        }
        (void)process_.wait();
        ended_ = true;
        server::end_server_operation(*data, id, {}, server::phase::stopped);
    }

    platform::Process process_;
    std::shared_ptr<StopSender> sender_;
    platform::PipeReader output_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::atomic<bool> ended_{false};
    std::thread watcher_;
};

}  // namespace ruvo::test
