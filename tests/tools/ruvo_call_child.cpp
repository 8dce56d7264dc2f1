/*
 * Starts ruvo-call with a prepared environment, waits for it to end and hands back its exit code
 * and both output streams.
 */
#include "ruvo_call_child.hpp"

#include <chrono>

#include <gtest/gtest.h>

#include "platform/process_output.hpp"

namespace ruvo::tools::call_child {

RuvoCallOutcome run_ruvo_call(const std::filesystem::path& home, std::vector<std::string> args,
                              const std::vector<std::pair<std::string, std::string>>& extra,
                              const std::filesystem::path& working_folder) {
    platform::Command command;
    command.program = RUVO_CALL_PATH;
    command.args = std::move(args);
    for (const char* name : {"APPDATA", "LOCALAPPDATA", "USERPROFILE", "HOME"}) {
        command.environment.set(name, home.string());
    }
    // Set after the home variables, so that an extra entry of the same name comes last.
    for (const auto& [name, value] : extra) command.environment.set(name, value);
    command.stdin_mode = platform::Stdio::null;
    if (!working_folder.empty()) command.working_folder = working_folder;
    auto output = platform::run_to_completion(std::move(command), {.time_limit = std::chrono::seconds(60)});
    if (!output) {
        ADD_FAILURE() << output.error();
        return {};
    }
    // A child ended by a signal has no exit code and reads as -1; the kill tests rely on this.
    return {output->status.code().value_or(-1), output->out, output->err};
}

}  // namespace ruvo::tools::call_child
