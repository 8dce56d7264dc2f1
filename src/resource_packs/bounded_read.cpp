/*
 * Reads a zip entry or a file in chunks of up to 64 KiB, going at most one byte past the limit to
 * tell an oversized source from one that just fits. The entry reader turns that extra byte into an
 * error, while the file reader returns it and leaves the caller to compare lengths.
 */
#include "resource_packs/bounded_read.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace ruvo::resource_packs {

namespace bounded_read_detail {

constexpr std::size_t bounded_chunk = 64 * 1024;

}  // namespace bounded_read_detail

Result<std::string> read_entry_bounded(core::zip::EntryReader& reader, std::uint64_t limit) {
    std::string content;
    std::array<char, bounded_read_detail::bounded_chunk> buffer;
    while (content.size() <= limit) {
        // With a limit of 100 and 100 bytes held, room is 1: reading 0 means the entry fits,
        // reading 1 makes 101 and ends the loop.
        const auto room = std::min<std::uint64_t>(buffer.size(), limit + 1 - content.size());
        const auto count = reader.read(std::span<char>(buffer.data(), static_cast<std::size_t>(room)));
        if (!count) return std::unexpected(count.error());
        if (*count == 0) return content;
        content.append(buffer.data(), *count);
    }
    return fail(std::string(entry_too_large_error));
}

Result<std::string> read_file_prefix(const std::filesystem::path& file, std::uint64_t limit) {
    // Non-blocking so that a FIFO among a pack's files reads as empty instead of waiting for a writer.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return os_error();
    std::string content;
    std::array<char, bounded_read_detail::bounded_chunk> buffer;
    while (content.size() <= limit) {
        const auto room = std::min<std::uint64_t>(buffer.size(), limit + 1 - content.size());
        const ssize_t count = ::read(fd, buffer.data(), static_cast<std::size_t>(room));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            // Saved first, because close may overwrite errno.
            const int code = errno;
            ::close(fd);
            return os_error(code);
        }
        if (count == 0) break;
        content.append(buffer.data(), static_cast<std::size_t>(count));
    }
    ::close(fd);
    return content;
}

}  // namespace ruvo::resource_packs
