#pragma once
// Jobs: the processes that end together. A job is a process group. The crash supervisor starts
// the application as the leader of a new group, so inside the application the job is the
// application's own group; every child started in the job joins it, and ending the job ends
// them all. A child started with breakaway gets a session of its own and outlives the job.
//
// A child that leads a job of its own (an installer, so that what it leaves can be ended with it)
// is a job inside the job: it stays in the session, so ending a job ends the jobs of its
// children too (kill_child_jobs).

#include <csignal>
#include <vector>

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

// The jobs of this process's children that stay in its session but are not its own job: the new
// jobs it started and, once it adopts orphans, those its dead children left. A breakaway child
// has a session of its own and is not among them.
std::vector<pid_t> child_jobs();

// Ends every job of child_jobs() with SIGKILL; one already gone is no failure.
void kill_child_jobs();

// From now on the orphans of this process's descendants come to it, not to init, so that it can
// end the jobs a dead child left. The caller must reap every child, adopted ones included. False
// when the system refuses.
bool adopt_orphans();

}  // namespace ruvo::platform
