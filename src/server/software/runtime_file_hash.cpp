/*
 * Reads one file from start to end through a fixed buffer into a SHA-256 digest and gives the hex
 * text or an error. The descriptor has an owner, so early returns from the loop close it too.
 */
#include "server/software/runtime_file_hash.hpp"

#include <array>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "core/digest.hpp"

namespace ruvo::server::software {

namespace {

// Closes the descriptor on every way out.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~ReadOnlyFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace

Result<std::string> hash_runtime_file(const std::filesystem::path& file) {
    ReadOnlyFile input(file);
    if (input.fd() < 0) return os_error();
    auto digest = core::Digest::create("sha256");
    if (!digest) return fail(std::move(digest.error()));
    std::array<char, 65536> buffer;
    std::uint64_t total = 0;
    while (true) {
        const ssize_t got = ::read(input.fd(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return os_error();
        }
        if (got == 0) break;
        total += static_cast<std::uint64_t>(got);
        // The bytes read are counted, not the size the file system reports, so a file that grows
        // meanwhile is still stopped. Exactly 536870912 bytes pass; one more is refused.
        if (total > runtime_file_limit) return fail(std::string(runtime_file_too_large_text));
        digest->update(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
    return digest->finish_hex();
}

}  // namespace ruvo::server::software
