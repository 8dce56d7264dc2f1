/*
 * Reads and replaces the server process through what begin_operation() returns, and turns a
 * closing state into a failure that carries closing_text.
 */
#include "server/state/local_server_state.hpp"

namespace ruvo::server {

void LocalServerState::set_process(std::shared_ptr<ServerProcess> process) {
    begin_operation()->process = std::move(process);
}

std::shared_ptr<ServerProcess> LocalServerState::process() { return begin_operation()->process; }

Result<void> LocalServerState::refuse_while_closing() const {
    if (closing()) return fail(std::string(closing_text));
    return {};
}

}  // namespace ruvo::server
