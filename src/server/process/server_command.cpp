/*
 * Builds the server's argument list and turns it into a process description, with the first
 * element as the program and the rest as its arguments.
 */
#include "server/process/server_command.hpp"

#include <fmt/format.h>

namespace ruvo::server {

std::vector<std::string> server_command_line(std::string java, std::uint16_t memory_mb,
                                             const std::optional<std::vector<std::string>>& runtime_args) {
    std::vector<std::string> line{std::move(java), "-Xms512M", fmt::format("-Xmx{}M", memory_mb)};
    // A present but empty list still replaces the -jar pair. Without a list, 2048 MB gives: java
    // -Xms512M -Xmx2048M -jar server.jar nogui.
    if (runtime_args) {
        line.insert(line.end(), runtime_args->begin(), runtime_args->end());
    } else {
        line.emplace_back("-jar");
        line.emplace_back("server.jar");
    }
    line.emplace_back("nogui");
    return line;
}

platform::Command server_process_command(std::vector<std::string> command_line, const std::filesystem::path& server_dir) {
    platform::Command command;
    // The list must not be empty, since front() and begin() + 1 both rely on a first element.
    command.program = std::move(command_line.front());
    command.args.assign(std::make_move_iterator(command_line.begin() + 1), std::make_move_iterator(command_line.end()));
    command.environment.unset(std::string(hosting_token_variable));
    command.working_folder = server_dir;
    command.stdin_mode = platform::Stdio::pipe;
    command.stdout_mode = platform::Stdio::pipe;
    command.stderr_mode = platform::Stdio::pipe;
    return command;
}

}  // namespace ruvo::server
