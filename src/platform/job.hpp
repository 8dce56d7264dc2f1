#pragma once
// Jobs: the processes that end together. A job is a process group. The crash supervisor starts
// the application as the leader of a new group, so inside the application the job is the
// application's own group; every child started in the job joins it, and ending the job ends
// them all. A child started with breakaway gets a session of its own and outlives the job.

#include <csignal>

#include <sys/types.h>

#include "core/result.hpp"

namespace ruvo::platform {

// How a new child relates to the job of the process that starts it.
enum class JobPlacement {
    in_job,     // joins this process's job and ends with it
    new_job,    // leads a job of its own: what the supervisor does for the application
    breakaway,  // a session of its own, outside every job: survives when the job is ended
};

// The job this process belongs to (its process group id).
pid_t current_job();

// Sends `signal` to every process in the job `job` (the group id, which is its leader's pid).
// A job with no process left is no failure. 0, 1 and negative ids are refused, since kill()
// would read them as "my own group" or "every process".
Result<void> kill_job(pid_t job, int signal = SIGKILL);

}  // namespace ruvo::platform
