#include "platform/job.hpp"

#include <unistd.h>

#include <fmt/format.h>

namespace ruvo::platform {

pid_t current_job() { return ::getpgrp(); }

Result<void> kill_job(pid_t job, int signal) {
    if (job <= 1) return fail(fmt::format("There is no job {}.", job));
    if (::killpg(job, signal) != 0 && errno != ESRCH) return os_error();
    return {};
}

}  // namespace ruvo::platform
