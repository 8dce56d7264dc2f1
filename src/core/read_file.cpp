/*
 * Appends chunks of up to 64 KiB until read answers 0, so short reads do no harm; a failure drops
 * what was gathered.
 */
#include "core/read_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/unique_fd.hpp"

namespace ruvo::core {

std::expected<std::string, int> read_file_bytes(const std::filesystem::path& file) {
    platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::unexpected(errno);
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        // A signal arrived before any data did; the same read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(errno);
        if (n == 0) return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace ruvo::core
