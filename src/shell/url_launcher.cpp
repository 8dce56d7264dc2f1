/*
 * Starts xdg-open with the address as its one argument and detaches the child, so success means
 * only that it was spawned, not that a page opened.
 */
#include "shell/url_launcher.hpp"

#include "platform/process.hpp"

namespace ruvo::shell {

Result<void> open_with_desktop(std::string_view url) {
    platform::Command command{.program = "xdg-open", .args = {std::string(url)}};
    command.stdin_mode = platform::Stdio::null;
    command.stdout_mode = platform::Stdio::null;
    command.stderr_mode = platform::Stdio::null;
    command.placement = platform::JobPlacement::breakaway;
    auto child = platform::spawn(command);
    if (!child) return fail(child.error());
    child->detach();
    return {};
}

}  // namespace ruvo::shell
