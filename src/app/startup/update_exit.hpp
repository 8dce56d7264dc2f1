#pragma once
// The self-update's way out of a running launcher: it refuses while the launcher is already
// closing; otherwise the update's exit request takes the ordinary exit path, which stops the
// local server (holding the exit until it has stopped), ends sharing and shuts presence down.

#include <memory>

#include "server/state/local_server_state.hpp"
#include "server/state/server_control.hpp"
#include "update/exit_preparation.hpp"

namespace ruvo::app {

class UpdateExit : public update::ExitPreparation {
public:
    explicit UpdateExit(std::shared_ptr<server::LocalServerState> server) : server_(std::move(server)) {}
    Result<void> prepare_for_exit() override { return server::ensure_not_closing(*server_); }

private:
    std::shared_ptr<server::LocalServerState> server_;
};

}  // namespace ruvo::app
