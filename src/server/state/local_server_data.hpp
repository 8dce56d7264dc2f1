#pragma once
// What the commands, the supervisor and the exit hook know about the one local server, behind
// one plain mutex. Nobody holds the lock across a wait: an operation claims the server with
// `busy` and works without it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/config/server_config.hpp"
#include "server/state/server_phase.hpp"
#include "server/state/server_requests.hpp"

namespace ruvo::server {

// Lines the console keeps, oldest first.
inline constexpr std::size_t console_log_limit = 300;

struct LocalServerData {
    std::string_view phase = phase::not_installed;
    std::optional<ServerConfig> config;   // last read from ruvo-server.json, or just installed
    std::optional<std::string> message;   // goes with the phase; as a rule the last error
    std::deque<std::string> console_log;  // at most console_log_limit lines
    bool busy = false;                    // an operation or a file change holds the server
    std::uint64_t operation_id = 0;       // the current guarded operation's number
    // Present exactly while a server process is attached.
    std::shared_ptr<StopRequestSender> stop_sender;
    std::shared_ptr<ConsoleRequestSender> console_sender;
    // Set by each start; the supervisor runs it once the process has ended.
    std::function<void()> on_exit_hook;
    std::vector<std::string> startup_commands;  // sent by the supervisor once the server is ready
    bool ready_seen = false;                    // the ready line came while starting
    bool dead_items_swept = false;              // an idle status removed what killed operations left
};

// The data with its mutex, shared by the state and every guard and task that outlives a call.
class SharedServerData {
public:
    class Locked {
    public:
        LocalServerData& operator*() const { return *data_; }
        LocalServerData* operator->() const { return data_; }

    private:
        friend class SharedServerData;
        Locked(std::mutex& mutex, LocalServerData& data) : lock_(mutex), data_(&data) {}
        std::unique_lock<std::mutex> lock_;
        LocalServerData* data_;
    };

    Locked lock() { return Locked(mutex_, data_); }

private:
    std::mutex mutex_;
    LocalServerData data_;
};

}  // namespace ruvo::server
