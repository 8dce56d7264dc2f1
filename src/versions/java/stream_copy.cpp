/*
 * Copies a stream to a descriptor through one reused block buffer, in a cycle of cancellation
 * check, read and complete write. The descriptor stays the caller's to close, and bytes written
 * before a failure or cancellation remain in it.
 */
#include "versions/java/stream_copy.hpp"

#include <cerrno>
#include <vector>

#include <unistd.h>

namespace ruvo::versions {

namespace stream_copy_detail {

Result<void> write_whole(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return os_error(errno);
        }
        if (written == 0) return fail("failed to write whole buffer");
        // A write may take only part: if 40000 of 65536 bytes go out, the next round sends the
        // remaining 25536.
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

}  // namespace stream_copy_detail

Result<void> copy_stream_cancellable(const StreamRead& read, int out_fd, const launch::LaunchStop& stop) {
    std::vector<char> buffer(stream_copy_block, '\0');
    for (;;) {
        if (auto live = launch::check_launch_cancelled(stop); !live) return live;
        auto got = read(std::span<char>(buffer));
        if (!got) return fail(got.error());
        if (*got == 0) return {};
        if (auto wrote = stream_copy_detail::write_whole(out_fd, buffer.data(), *got); !wrote) return wrote;
    }
}

}  // namespace ruvo::versions
