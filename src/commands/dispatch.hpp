#pragma once
// The command dispatcher: the one handler the window framework calls for every call of the
// program's own commands.

#include <string>
#include <string_view>

#include "commands/call.hpp"

namespace ruvo::commands {

// Handles a call of one of the table's commands and tells whether it did. A command answered
// in the dispatcher or on the calling thread has its answer before this returns; a task's call
// moves into the task, which reads the arguments and answers later. For any other name it
// answers false and leaves the call untouched, for the framework to answer with not_found_text.
bool dispatch_command(CommandCall& call);

// "Command {name} not found", the framework's answer to a name no one handles.
std::string not_found_text(std::string_view name);

}  // namespace ruvo::commands
