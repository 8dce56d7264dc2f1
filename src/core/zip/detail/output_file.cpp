/*
 * Collects appended bytes in memory and writes them to a descriptor in large pieces, while
 * allowing bytes appended earlier to be overwritten. offset_ minus the buffer's length is the
 * boundary between what has been written out and what is still in memory, and patch() picks its
 * route by it. close() has to be called to keep the last bytes, because the destructor closes the
 * descriptor without flushing.
 */
#include "core/zip/detail/output_file.hpp"

#include <cerrno>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace ruvo::core::zip::detail {
namespace {

constexpr std::size_t buffer_limit = 1 << 20;

// Loops because a write may take only part of the data. With `at` set it uses pwrite, which leaves
// the file position alone, so later appends still land at the end.
Result<void> write_all(int fd, std::string_view data, std::optional<std::uint64_t> at) {
    while (!data.empty()) {
        const ssize_t done = at ? ::pwrite(fd, data.data(), data.size(), static_cast<off_t>(*at))
                                : ::write(fd, data.data(), data.size());
        if (done < 0) {
            if (errno == EINTR) continue;
            return os_error();
        }
        data.remove_prefix(static_cast<std::size_t>(done));
        if (at) *at += static_cast<std::uint64_t>(done);
    }
    return {};
}

}  // namespace

Result<OutputFile> OutputFile::create(const std::filesystem::path& path, bool exclusive) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) return os_error();
    return OutputFile(fd);
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), offset_(other.offset_), buffer_(std::move(other.buffer_)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        offset_ = other.offset_;
        buffer_ = std::move(other.buffer_);
    }
    return *this;
}

Result<void> OutputFile::append(std::string_view data) {
    buffer_.append(data);
    offset_ += data.size();
    if (buffer_.size() >= buffer_limit) return flush();
    return {};
}

Result<void> OutputFile::flush() {
    auto written = write_all(fd_, buffer_, std::nullopt);
    buffer_.clear();
    return written;
}

Result<void> OutputFile::patch(std::uint64_t offset, std::string_view data) {
    // With offset_ 1000 and 300 bytes buffered this is 700: a patch at 750 edits the buffer at 50,
    // one at 100 goes to the file, and 20 bytes at 690 straddle the boundary and force a flush
    // first.
    const std::uint64_t flushed = offset_ - buffer_.size();
    if (offset < flushed && offset + data.size() > flushed) {
        if (auto done = flush(); !done) return done;
        return write_all(fd_, data, offset);
    }
    if (offset >= flushed) {
        buffer_.replace(offset - flushed, data.size(), data);
        return {};
    }
    return write_all(fd_, data, offset);
}

Result<void> OutputFile::close() {
    if (auto flushed = flush(); !flushed) return flushed;
    // Giving up fd_ before closing keeps the destructor from closing the same number again, even
    // when close reports an error.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return os_error();
    return {};
}

}  // namespace ruvo::core::zip::detail
