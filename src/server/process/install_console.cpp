/*
 * Adds one length-limited line to the console log, provided its operation is still the current
 * one.
 */
#include "server/process/install_console.hpp"

#include "core/text/utf8.hpp"

namespace ruvo::server {

namespace {
constexpr std::size_t install_line_limit = 4096;  // characters
}

void append_install_line(LocalServerState& state, std::uint64_t operation_id, std::string line) {
    // The cut happens before the lock is taken, so a long line doesn't hold it up.
    if (core::count_scalar_values(line) > install_line_limit) {
        line = std::string(core::truncate_scalar_values(line, install_line_limit));
    }
    auto data = state.data->lock();
    if (data->operation_id != operation_id) return;
    data->console_log.push_back(std::move(line));
    while (data->console_log.size() > console_log_limit) data->console_log.pop_front();
}

}  // namespace ruvo::server
