#include "server/state/local_server_state.hpp"

namespace ruvo::server {

Result<void> LocalServerState::refuse_while_closing() const {
    if (closing()) return fail(std::string(closing_text));
    return {};
}

}  // namespace ruvo::server
