#pragma once
// Starting the launcher again once an update has replaced its file.
//
// The launcher's own arguments are handed on as an argument vector, never joined into a command
// line or given to a shell: launcher links come from web pages and may hold any character.
// The links themselves stay behind, since the front end has had them already.

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "platform/process.hpp"

namespace ruvo::update {

// The own arguments in their order, less the launcher links.
std::vector<std::string> relaunch_arguments(const std::vector<std::string>& own_arguments);

// A fresh launcher: `executable` with relaunch_arguments(), breaking away from the job, and
// without the role variables, so that it supervises its own application again.
platform::Command relaunch_command(const std::filesystem::path& executable,
                                   const std::vector<std::string>& own_arguments);

// Starts `command` and lets it run on, holding it back until this process has ended: it gets
// the read end of a pipe (RUVO_PREDECESSOR_PIPE) whose write end stays open here for good.
Result<void> start_after_this_process(platform::Command command);

// This process's executable file and its arguments less the program name.
Result<std::filesystem::path> own_executable();
Result<std::vector<std::string>> own_arguments();

}  // namespace ruvo::update
