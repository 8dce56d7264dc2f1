#include "server/files/bounded_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/unique_fd.hpp"

namespace ruvo::server {

namespace {

constexpr std::size_t bounded_read_chunk = 65536;

// Reads until the end of the file or until `cap` bytes are held.
Result<std::string> read_at_most(int fd, std::uint64_t cap) {
    std::string bytes;
    char buffer[bounded_read_chunk];
    while (bytes.size() < cap) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, cap - bytes.size()));
        const ssize_t got = ::read(fd, buffer, want);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return os_error();
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

}  // namespace

Result<std::string> read_server_file_bounded(const std::filesystem::path& path, std::uint64_t limit) {
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return os_error();
    struct stat info{};
    if (::fstat(fd.get(), &info) != 0) return os_error();
    if (static_cast<std::uint64_t>(info.st_size) > limit) return fail(std::string(file_too_large_text));
    // One byte past the limit tells a file that grew since the size was asked.
    const std::uint64_t cap = limit == std::numeric_limits<std::uint64_t>::max() ? limit : limit + 1;
    auto bytes = read_at_most(fd.get(), cap);
    if (bytes && bytes->size() > limit) return fail(std::string(file_too_large_text));
    return bytes;
}

}  // namespace ruvo::server
