/*
 * Builds the command for a fresh launcher and starts it so that it can tell when this process has
 * ended. The signal is a pipe: the child inherits the read end, and the write end stays open here
 * until the kernel closes it at exit, which the child sees as end of file. The program path and
 * arguments come from /proc.
 */
#include "update/relaunch.hpp"

#include <fstream>
#include <iterator>

#include "core/launcher_links.hpp"
#include "core/launcher_roles.hpp"
#include "platform/pipe.hpp"

namespace ruvo::update {

namespace fs = std::filesystem;

std::vector<std::string> relaunch_arguments(const std::vector<std::string>& own) {
    std::vector<std::string> kept;
    for (const auto& argument : own) {
        if (!core::is_ruvo_deep_link(argument)) kept.push_back(argument);
    }
    return kept;
}

platform::Command relaunch_command(const fs::path& executable, const std::vector<std::string>& own) {
    platform::Command command;
    command.program = executable.string();
    command.args = relaunch_arguments(own);
    command.environment.unset(core::crash_supervisor_variable).unset(core::supervisor_pipe_variable);
    command.placement = platform::JobPlacement::breakaway;
    return command;
}

Result<void> start_after_this_process(platform::Command command) {
    auto pipe = platform::make_pipe();
    if (!pipe) return fail(pipe.error());
    command.inherited_fds.push_back(pipe->read.get());
    // The child learns from the variable which of its inherited descriptors is the pipe, so both
    // must name the same number.
    command.environment.set(core::predecessor_pipe_variable, std::to_string(pipe->read.get()));
    auto child = platform::spawn(command);
    if (!child) return fail(child.error());
    child->detach();
    // Never closed: only the end of this process closes the write end.
    static_cast<void>(pipe->write.release());
    return {};
}

Result<fs::path> own_executable() {
    std::error_code error;
    // Linux appends " (deleted)" to this link once the running file has been replaced, so the path
    // has to be read before the rename.
    auto path = fs::read_symlink("/proc/self/exe", error);
    if (error) return fail(os_error_text(error.value()));
    return path;
}

Result<std::vector<std::string>> own_arguments() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    if (!file) return fail(os_error_text(errno));
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    // Each argument ends in a zero byte, so "a\0\0b\0" gives "a", an empty argument and "b". Text
    // without a final zero still yields its last piece, as substr stops at the end.
    for (std::size_t at = 0; at < text.size();) {
        const auto end = text.find('\0', at);
        arguments.push_back(text.substr(at, end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    // Drops the program name; the test keeps erase off an empty vector.
    if (!arguments.empty()) arguments.erase(arguments.begin());
    return arguments;
}

}  // namespace ruvo::update
