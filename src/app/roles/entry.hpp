#pragma once
// The executable's entry: the role comes from RUVO_CRASH_SUPERVISOR.

namespace ruvo::app {

enum class Role { crash_supervisor, application };

// The application when the variable is present, whatever its value (an empty one included).
Role role_from_environment();

// The application role. For now it only keeps the job's promise: it ends when its supervisor
// ends. It prints nothing and gives 0.
int run_application();

// Runs the role this process plays; the supervisor never comes back from it.
int main_entry(int argc, char** argv);

}  // namespace ruvo::app
