/*
 * Reads and writes content files through raw descriptors. Hashing streams the file through one
 * buffer under the size limit, while write_new_file creates a file and leaves the bytes to
 * write_all, which other writers call with descriptors of their own.
 */
#include "server/extensions/content_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "core/digest.hpp"
#include "platform/unique_fd.hpp"
#include "server/files/bounded_read.hpp"

namespace ruvo::server {

Result<std::string> hash_content_file(const std::filesystem::path& path) {
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return os_error();
    struct stat info{};
    if (::fstat(fd.get(), &info) != 0) return os_error();
    // Refuses a large file before reading any of it; exactly 134,217,728 bytes still passes.
    if (static_cast<std::uint64_t>(info.st_size) > content_file_limit) return fail(std::string(file_too_large_text));
    auto digest = core::Digest::create("sha256");
    if (!digest) return fail(std::move(digest.error()));
    std::vector<char> buffer(1 << 20);
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return os_error();
        if (got == 0) break;
        total += static_cast<std::uint64_t>(got);
        // Counted again while reading, because the file can grow after fstat gave its size.
        if (total > content_file_limit) return fail(std::string(file_too_large_text));
        digest->update({buffer.data(), static_cast<std::size_t>(got)});
    }
    return digest->finish_hex();
}

Result<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return os_error();
        // A write of nothing sets no errno, so EIO is given; looping on it might never end.
        if (wrote == 0) return os_error(EIO);
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return {};
}

Result<void> write_new_file(const std::filesystem::path& path, std::string_view bytes) {
    // Fails when the path exists. A failed write leaves the partial file behind for the caller to
    // clear.
    const platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd) return os_error();
    return write_all(fd.get(), bytes);
}

}  // namespace ruvo::server
