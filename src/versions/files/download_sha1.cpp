/*
 * Hashes a file on disk block by block and compares the result with an expected digest. A small
 * owner of the descriptor closes it on every return path, and each failure along the way counts as
 * no match.
 */
#include "versions/files/download_sha1.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <span>

#include "core/digest.hpp"

namespace ruvo::versions {

namespace download_sha1_detail {

constexpr std::size_t hash_block_size = 65536;

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        // Only a hint to the kernel to read ahead (length 0 means up to the end), so its result is
        // ignored.
        if (fd_ >= 0) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    ~ReadOnlyFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool is_open() const { return fd_ >= 0; }
    // Bytes read, 0 at the end, below 0 on an error.
    ssize_t read(std::span<char> into) const {
        for (;;) {
            const ssize_t got = ::read(fd_, into.data(), into.size());
            // A read interrupted by a signal before any byte arrived is repeated, not reported as
            // an error.
            if (got >= 0 || errno != EINTR) return got;
        }
    }

private:
    int fd_;
};

}  // namespace download_sha1_detail

bool sha1_file(const std::filesystem::path& path, std::string_view expected_sha1, const launch::LaunchStop& stop) {
    namespace detail = download_sha1_detail;
    const detail::ReadOnlyFile file(path);
    if (!file.is_open()) return false;
    auto digest = core::Digest::create("sha1");
    if (!digest) return false;
    std::array<char, detail::hash_block_size> block;
    for (;;) {
        // A cancelled check looks just like a mismatch; a caller that must tell them apart has to
        // ask `stop` itself.
        if (stop.cancelled()) return false;
        const ssize_t got = file.read(block);
        if (got < 0) return false;
        if (got == 0) break;
        // Only the bytes just read are hashed: 70000 bytes may come as 65536 and then 4464, with
        // old data behind them in the block.
        digest->update(std::string_view(block.data(), static_cast<std::size_t>(got)));
    }
    return core::digest_matches(digest->finish_hex(), expected_sha1);
}

}  // namespace ruvo::versions
