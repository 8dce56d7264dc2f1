#pragma once
// Stand-ins for a writer that is gone: a process id no process holds, a file nobody wrote to
// for a while.

#include <sys/types.h>

#include <chrono>
#include <filesystem>

namespace ruvo::test {

// The id of a child that has exited and been reaped: no process holds it (until the system
// hands it out again, which takes a full turn of the id space).
pid_t gone_process_id();

// Sets a file's modification time `age` into the past.
void make_older(const std::filesystem::path& file, std::chrono::seconds age);

}  // namespace ruvo::test
