/*
 * Reads a file through one descriptor into a string, checking the limit against the reported size
 * first and again before each chunk is appended. A file of exactly max_bytes is accepted.
 */
#include "desktop/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ruvo::desktop {

Result<std::string> read_file_bytes(const std::filesystem::path& file, std::uintmax_t max_bytes) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return os_error();
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat info {};
    // Asks about the open descriptor, not the path, so the checks concern the same file that is
    // read even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0) return os_error();
    // Opening a directory for reading succeeds on Linux, so it is refused here.
    if (S_ISDIR(info.st_mode)) return os_error(EISDIR);
    if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) return fail("The file is too large.");

    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return os_error();
        }
        if (got == 0) return bytes;
        // The file may grow while it is read.
        if (bytes.size() + static_cast<std::size_t>(got) > max_bytes) return fail("The file is too large.");
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace ruvo::desktop
