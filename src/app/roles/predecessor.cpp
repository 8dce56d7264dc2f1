#include "app/roles/predecessor.hpp"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

#include "app/roles/inherited_pipe.hpp"
#include "core/launcher_roles.hpp"

namespace ruvo::app {

void await_predecessor(std::chrono::milliseconds limit) {
    const auto fd = take_inherited_pipe(core::predecessor_pipe_variable);
    if (!fd) return;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char byte;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd ready{*fd, POLLIN, 0};
        const int seen = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (seen < 0 && errno == EINTR) continue;
        // A stray byte keeps the wait going; the end of the pipe, the time limit or an error ends it.
        if (seen <= 0 || ::read(*fd, &byte, 1) <= 0) break;
    }
    ::close(*fd);
}

}  // namespace ruvo::app
