/*
 * Flushes files and folders through a freshly opened descriptor, retrying when a signal interrupts
 * the flush; file errors are returned, folder errors dropped.
 */
#include "server/worlds/durable_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/unique_fd.hpp"

namespace ruvo::server {

namespace {

Result<void> fsync_retrying(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return os_error();
    }
    return {};
}

}  // namespace

Result<void> sync_file(const std::filesystem::path& file) {
    // With O_NOFOLLOW a link as the last component fails to open, so its target is not flushed
    // instead.
    platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return os_error();
    return fsync_retrying(fd.get());
}

void sync_folder(const std::filesystem::path& folder) {
    platform::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) (void)fsync_retrying(fd.get());
}

}  // namespace ruvo::server
