#pragma once
// The executable's entry: the role comes from RUVO_CRASH_SUPERVISOR.

namespace ruvo::app {

enum class Role { crash_supervisor, application };

// The application when the variable is present, whatever its value (an empty one included).
Role role_from_environment();

// The launcher itself: given the command line, gives the exit code.
using ApplicationMain = int (*)(int argc, char** argv);

// The application role: keeps the job's promise (it ends when its supervisor ends), then runs
// `application`.
int run_application(int argc, char** argv, ApplicationMain application);

// Runs the role this process plays; the supervisor never comes back from it. The supervisor
// role becomes the supervisor executable beside this one when there is one.
int main_entry(int argc, char** argv, ApplicationMain application);

}  // namespace ruvo::app
