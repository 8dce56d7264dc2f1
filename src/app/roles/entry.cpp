#include "app/roles/entry.hpp"

#include <cstdlib>

#include "app/roles/crash_supervisor.hpp"
#include "app/roles/supervisor_watch.hpp"
#include "core/launcher_roles.hpp"

namespace ruvo::app {

Role role_from_environment() {
    return std::getenv(core::crash_supervisor_variable) != nullptr ? Role::application
                                                                   : Role::crash_supervisor;
}

int run_application() {
    watch_supervisor();
    return 0;
}

int main_entry(int argc, char** argv) {
    if (role_from_environment() == Role::crash_supervisor) run_crash_supervisor(argc, argv);
    return run_application();
}

}  // namespace ruvo::app
