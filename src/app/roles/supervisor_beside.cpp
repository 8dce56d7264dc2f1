/*
 * Hands the supervisor role from one executable to another. The launcher puts its own path in a
 * variable and execs its neighbour; that program takes the path out again and supervises it,
 * restarting it after crashes. Exec keeps the process id, so whoever started the launcher still
 * waits on the same process.
 */
#include "app/roles/supervisor_beside.hpp"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include <fmt/format.h>

#include "app/roles/crash_supervisor.hpp"
#include "app/roles/entry.hpp"

namespace ruvo::app {
namespace {

namespace fs = std::filesystem;

fs::path own_executable_path() {
    std::error_code error;
    auto path = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : path;
}

}  // namespace

void become_supervisor_beside(char** argv) {
    const auto own = own_executable_path();
    if (own.empty()) return;
    const auto supervisor = own.parent_path() / supervisor_executable_name;
    // Tested before the variable is set, so without a runnable neighbour the environment stays
    // untouched.
    if (::access(supervisor.c_str(), X_OK) != 0) return;
    if (::setenv(application_path_variable, own.c_str(), 1) != 0) return;
    ::execv(supervisor.c_str(), argv);
    ::unsetenv(application_path_variable);  // the exec failed: this process supervises after all
}

fs::path application_to_supervise() {
    if (const char* named = std::getenv(application_path_variable); named != nullptr && *named != '\0') {
        // Copied before the removal below, because the pointer from getenv refers to the
        // environment itself.
        fs::path path = named;
        ::unsetenv(application_path_variable);
        return path;
    }
    ::unsetenv(application_path_variable);
    return own_executable_path().parent_path() / application_executable_name;
}

void run_supervisor_executable(int argc, char** argv) {
    const auto application = application_to_supervise();
    // With the role variable already set, supervising would nest supervisors, so this process
    // becomes the launcher; execv returns only on failure.
    if (role_from_environment() == Role::application) {
        ::execv(application.c_str(), argv);
        fmt::print(stderr, "[RUVO] {} konnte nicht gestartet werden: {}\n", application.string(), os_error_text(errno));
        std::exit(1);
    }
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::exit(supervise_executable(application, std::move(arguments)));
}

}  // namespace ruvo::app
