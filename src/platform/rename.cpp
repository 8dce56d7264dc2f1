#include "platform/rename.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ruvo::platform {
namespace {

// For file systems without RENAME_NOREPLACE. A file can still be moved without a race through a
// hard link; a folder only by checking first, which narrows the race but cannot close it.
Result<void> rename_checked(const char* from, const char* to) {
    struct stat info{};
    if (lstat(from, &info) != 0) return os_error();
    if (!S_ISDIR(info.st_mode)) {
        if (link(from, to) != 0) return os_error();
        if (unlink(from) != 0) return os_error();
        return {};
    }
    if (lstat(to, &info) == 0) return os_error(EEXIST);
    if (std::rename(from, to) != 0) return os_error();
    return {};
}

}  // namespace

Result<void> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    const int code = errno;
    if (code == EINVAL || code == ENOSYS) return rename_checked(from.c_str(), to.c_str());
    return os_error(code);
}

}  // namespace ruvo::platform
