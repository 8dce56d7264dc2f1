/*
 * Makes a process id that has just become free by forking and reaping a child, and sets file times
 * back.
 */
#include "support/gone_process.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <stdexcept>

namespace ruvo::test {

pid_t gone_process_id() {
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    // _exit skips the exit handlers and stream buffers that the child copied from the test
    // process.
    if (child == 0) ::_exit(0);
    int status = 0;
    // Until it is reaped, an exited child remains as a zombie and still holds its id.
    if (::waitpid(child, &status, 0) != child) throw std::runtime_error("waitpid failed");
    return child;
}

void make_older(const std::filesystem::path& file, std::chrono::seconds age) {
    const timespec then{.tv_sec = std::time(nullptr) - static_cast<std::time_t>(age.count()), .tv_nsec = 0};
    const timespec times[2] = {then, then};
    // Sets both access and modification time, and on a symbolic link changes the link itself, not
    // its target.
    if (::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        throw std::runtime_error("utimensat failed");
    }
}

}  // namespace ruvo::test
