/*
 * Picks this process's role from the environment and runs it, so one executable can serve as
 * supervisor and as application.
 */
#include "app/roles/entry.hpp"

#include <cstdlib>

#include "app/roles/crash_supervisor.hpp"
#include "app/roles/supervisor_beside.hpp"
#include "app/roles/supervisor_watch.hpp"
#include "core/launcher_roles.hpp"

namespace ruvo::app {

Role role_from_environment() {
    return std::getenv(core::crash_supervisor_variable) != nullptr ? Role::application
                                                                   : Role::crash_supervisor;
}

int run_application(int argc, char** argv, ApplicationMain application) {
    // Comes first so that the pipe's variable is gone and its descriptor close-on-exec before the
    // application can start children.
    watch_supervisor();
    return application(argc, argv);
}

int main_entry(int argc, char** argv, ApplicationMain application) {
    if (role_from_environment() == Role::crash_supervisor) {
        become_supervisor_beside(argv);
        run_crash_supervisor(argc, argv);
    }
    return run_application(argc, argv, application);
}

}  // namespace ruvo::app
