#pragma once
// A real Java process attached to a LocalServerState the way a start attaches the server: an
// operation "starting" claims the state, the stop sender writes "stop" to the program's input
// (one request per process), and when the process ends its operation ends "stopped".
// Header-only: only test executables that link ruvo_server include it.
//
//     auto server = test::AttachedServer::start(state, {.ignore_stop = true});
//     ASSERT_TRUE(server->wait_for_line("ready"));

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.hpp"
#include "server/state/operation_guard.hpp"
#include "support/stop_listening_program.hpp"
#include "support/wait_until.hpp"

namespace ruvo::test {

struct AttachedServerOptions {
    bool ignore_stop = false;
};

class AttachedServer {
public:
    static std::unique_ptr<AttachedServer> start(server::LocalServerState& state, AttachedServerOptions options = {}) {
        auto guard = server::begin_server_operation(state, server::phase::starting);
        if (!guard) throw std::runtime_error(guard.error());
        return attach(std::move(*guard), options);
    }

    // Spawns the program for an operation already begun, as a start does after its checks.
    static std::unique_ptr<AttachedServer> attach(server::ServerOperationGuard guard, AttachedServerOptions options = {}) {
        platform::Command command;
        const auto argv = stop_listening_command(options.ignore_stop);
        command.program = argv.front();
        command.args.assign(argv.begin() + 1, argv.end());
        command.stdin_mode = command.stdout_mode = platform::Stdio::pipe;
        auto process = platform::spawn(command);
        if (!process) throw std::runtime_error(process.error());
        return std::unique_ptr<AttachedServer>(new AttachedServer(std::move(guard), std::move(*process)));
    }

    ~AttachedServer() {
        (void)process_.kill();
        if (watcher_.joinable()) watcher_.join();
    }

    bool wait_for_line(const std::string& line) {
        return wait_until([&] {
            std::lock_guard lock(mutex_);
            return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
        });
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    int stop_requests() const { return sender_->sent.load(); }
    bool ended() const { return ended_.load(); }
    void kill() { (void)process_.kill(); }
    pid_t pid() const { return process_.pid(); }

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

    AttachedServer(server::ServerOperationGuard guard, platform::Process process)
        : process_(std::move(process)),
          sender_(std::make_shared<StopSender>(std::move(*process_.take_stdin()))),
          output_(std::move(*process_.take_stdout())) {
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
