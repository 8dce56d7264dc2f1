#pragma once
// What a test reads of the local server's state, each under the data lock once.

#include <optional>
#include <string>
#include <vector>

#include "server/state/local_server_state.hpp"

namespace ruvo::server::state_reads {

inline std::vector<std::string> console_lines(LocalServerState& state) {
    const auto data = state.data->lock();
    return {data->console_log.begin(), data->console_log.end()};
}

inline std::string phase_of(LocalServerState& state) { return std::string(state.data->lock()->phase); }

inline std::optional<std::string> message_of(LocalServerState& state) { return state.data->lock()->message; }

inline bool is_busy(LocalServerState& state) { return state.data->lock()->busy; }

}  // namespace ruvo::server::state_reads
