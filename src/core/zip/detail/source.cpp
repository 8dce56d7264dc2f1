/*
 * Serves reads at any offset from either an open file or a string held in memory, behind one
 * interface. read_at() may return fewer bytes than asked when the data ends; read_exact() builds
 * on it and turns such a short read into a damage error. Neither source keeps a read position, so
 * reads do not depend on the order of earlier ones.
 */
#include "core/zip/detail/source.hpp"

#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/zip/detail/errors.hpp"

namespace ruvo::core::zip::detail {
namespace {

// Owns the descriptor it is given and closes it on destruction.
class FileSource final : public Source {
public:
    FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    ~FileSource() override { ::close(fd_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::uint64_t size() const override { return size_; }

    Result<std::size_t> read_at(std::uint64_t offset, std::span<char> out) const override {
        std::size_t done = 0;
        // pread may return less than asked before the end of the file, so only a result of 0 ends
        // the loop early.
        while (done < out.size()) {
            const ssize_t got = ::pread(fd_, out.data() + done, out.size() - done,
                                        static_cast<off_t>(offset + done));
            if (got < 0) {
                if (errno == EINTR) continue;
                return os_error();
            }
            if (got == 0) break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

private:
    int fd_;
    std::uint64_t size_;
};

class BytesSource final : public Source {
public:
    explicit BytesSource(std::string bytes) : bytes_(std::move(bytes)) {}

    std::uint64_t size() const override { return bytes_.size(); }

    Result<std::size_t> read_at(std::uint64_t offset, std::span<char> out) const override {
        // Checked first so that the subtraction below cannot wrap. With 10 bytes held, a read of 5
        // at offset 8 gives 2.
        if (offset >= bytes_.size()) return 0;
        const std::size_t count = std::min<std::uint64_t>(out.size(), bytes_.size() - offset);
        std::memcpy(out.data(), bytes_.data() + offset, count);
        return count;
    }

private:
    std::string bytes_;
};

}  // namespace

Result<std::string> Source::read_exact(std::uint64_t offset, std::size_t count,
                                       std::string_view what) const {
    std::string buffer(count, '\0');
    auto got = read_at(offset, buffer);
    if (!got) return fail(got.error());
    // A failed read keeps its own error, while too few bytes count as damage to the archive.
    if (*got != count) return fail(damaged(fmt::format("{} is cut short", what)));
    return buffer;
}

Result<std::shared_ptr<const Source>> open_file_source(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return os_error();
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // Saved because close may overwrite errno.
        const int code = errno;
        ::close(fd);
        return os_error(code);
    }
    // A directory can be opened read-only without error, so it is turned away here instead of at
    // the first read.
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        return os_error(EISDIR);
    }
    // The size is taken once here and does not follow later changes to the file.
    return std::make_shared<FileSource>(fd, static_cast<std::uint64_t>(info.st_size));
}

std::shared_ptr<const Source> make_bytes_source(std::string bytes) {
    return std::make_shared<BytesSource>(std::move(bytes));
}

}  // namespace ruvo::core::zip::detail
