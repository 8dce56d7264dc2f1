#pragma once
// Runs an operation in a child process armed to die at one of its kill points
// (core/crash_hook.hpp), so a test can look at exactly what the operation left on disk.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <string_view>

#include "core/crash_hook.hpp"

namespace ruvo::test {

// True when `work` died by SIGKILL at `journal`:`step`; false when it ran to its end.
inline bool killed_at(std::string_view journal, std::string_view step, const std::function<void()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        core::arm_crash_hook(std::string(journal), std::string(step));
        work();
        ::_exit(0);  // the step was never reached
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace ruvo::test
