#include "app/roles/supervisor_watch.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <unistd.h>

#include "app/roles/inherited_pipe.hpp"
#include "core/launcher_roles.hpp"
#include "platform/job.hpp"

namespace ruvo::app {
namespace {

[[noreturn]] void end_job() {
    // The jobs inside it first (an installer leads one), while this process still holds them.
    platform::kill_child_jobs();
    // Only a leader's group is the job; a process that leads none ends alone rather than
    // taking its parent's group with it.
    if (::getpgrp() == ::getpid()) (void)platform::kill_job(::getpid(), SIGKILL);
    std::_Exit(1);
}

void watch(int fd) {
    char byte;
    while (true) {
        const ssize_t got = ::read(fd, &byte, 1);
        if (got == 0) end_job();
        if (got < 0 && errno != EINTR) return;
    }
}

}  // namespace

bool watch_supervisor() {
    const auto fd = take_inherited_pipe(core::supervisor_pipe_variable);
    if (!fd) return false;
    std::thread(watch, *fd).detach();
    return true;
}

}  // namespace ruvo::app
