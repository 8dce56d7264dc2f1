#pragma once
// The managed state of the one local server: its status, console and process, reached only
// while holding the state's one operation permit, and the closing flag, set once when the
// application is asked to close or exit, after which server and hosting operations refuse to
// start anything.

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "server/state/one_permit_lock.hpp"
#include "server/state/server_process.hpp"

namespace ruvo::server {

inline constexpr std::string_view closing_text = "RUVO is closing.";

// What one server operation at a time may read and change.
struct LocalServer {
    std::string status = "not-installed";
    std::vector<std::string> console;
    std::shared_ptr<ServerProcess> process;  // none while no server runs
};

class LocalServerState {
public:
    static constexpr std::string_view managed_state_name = "LocalServerState";

    // The server while the operation holds the permit; the next operation waits for it.
    class Operation {
    public:
        LocalServer& server() { return *server_; }
        LocalServer* operator->() { return server_; }

    private:
        friend class LocalServerState;
        Operation(OnePermitLock::Permit permit, LocalServer* server) : permit_(std::move(permit)), server_(server) {}
        OnePermitLock::Permit permit_;
        LocalServer* server_;
    };

    // Waits until no other operation runs.
    Operation begin_operation() { return Operation(operations_.acquire(), &server_); }

    // Each takes the permit for itself, so an operation that holds it uses `server()` instead.
    void set_process(std::shared_ptr<ServerProcess> process);
    std::shared_ptr<ServerProcess> process();

    // Sets the closing flag; true only for the call that set it.
    bool begin_closing() { return !closing_.exchange(true); }
    bool closing() const { return closing_.load(); }

    // "RUVO is closing." while the flag is set.
    Result<void> refuse_while_closing() const;

private:
    OnePermitLock operations_;
    LocalServer server_;
    std::atomic<bool> closing_{false};
};

}  // namespace ruvo::server
