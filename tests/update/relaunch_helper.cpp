/*
 * Plays the freshly started launcher in the relaunch tests: it gathers what the process sees at
 * its start and leaves it in a file for the waiting test. The report is complete before the file
 * appears under its final name.
 */
#include "relaunch_helper.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <poll.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/launcher_roles.hpp"
#include "update/relaunch.hpp"

namespace ruvo::test {
namespace {

// With a zero timeout, poll returns 0 only while the pipe has neither data nor a hang-up. Once
// every write end is closed it returns 1, which reads as ended; an error gives the same answer.
bool predecessor_still_runs() {
    const char* value = std::getenv(core::predecessor_pipe_variable);
    if (value == nullptr) return false;
    pollfd ready{std::atoi(value), POLLIN, 0};
    return ::poll(&ready, 1, 0) == 0;
}

std::string report() {
    std::string roles;
    for (const char* name : {core::crash_supervisor_variable, core::supervisor_pipe_variable}) {
        if (std::getenv(name)) roles += std::string(roles.empty() ? "" : " ") + name;
    }
    std::string args;
    for (const auto& argument : update::own_arguments().value_or(std::vector<std::string>{"?"})) {
        // A NUL after each argument keeps empty arguments and ones with spaces distinct.
        args += argument + '\0';
    }
    return fmt::format("executable={}\nleader={}\nwaiting={}\nroles={}\nargs={}",
                       update::own_executable().value_or("?").string(), ::getsid(0) == ::getpid() ? 1 : 0,
                       predecessor_still_runs() ? 1 : 0, roles, args);
}

}  // namespace

int run_relaunch_helper(std::string_view mode) {
    if (!mode.starts_with("report:")) return 120;
    // The prefix "report:" is 7 characters long.
    const std::filesystem::path file(mode.substr(7));
    const auto temp = file.string() + ".tmp";
    // The stream is a temporary, so it is flushed and closed at the end of this statement. The
    // rename then shows the reader a whole report, never a partial one.
    std::ofstream(temp, std::ios::binary) << report();
    std::filesystem::rename(temp, file);
    return 0;
}

}  // namespace ruvo::test
