#include "core/http/detail/file_sink.hpp"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <fmt/std.h>

#include "core/dead_temporaries.hpp"
#include "core/random.hpp"

namespace ruvo::core::http::detail {

namespace {

constexpr std::size_t sink_token_digits = 16;

// The random name tells no writer, so only the age rule applies to these.
void remove_abandoned_sink_temporaries(const std::filesystem::path& target) {
    const std::string prefix = fmt::format(".{}.part-", target.filename().string());
    remove_dead_temporaries(target.parent_path(), prefix, [&](std::string_view name) -> std::optional<TemporaryName> {
        const auto token = name.substr(prefix.size());
        if (token.size() != sink_token_digits || token.find_first_not_of("0123456789abcdef") != std::string_view::npos) {
            return std::nullopt;
        }
        return TemporaryName{};
    });
}

}  // namespace

FileSink::FileSink(std::filesystem::path target, std::filesystem::path temporary, int fd,
                   std::optional<Digest> digest)
    : target_(std::move(target)), temporary_(std::move(temporary)), fd_(fd), digest_(std::move(digest)) {}

FileSink::FileSink(FileSink&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      fd_(std::exchange(other.fd_, -1)),
      digest_(std::move(other.digest_)),
      size_(other.size_) {
    other.temporary_.clear();
}

FileSink::~FileSink() { discard(); }

Result<FileSink> FileSink::open(const std::filesystem::path& target, const std::filesystem::path& chosen,
                               std::optional<Digest> digest) {
    auto temporary = chosen;
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
    if (temporary.empty()) {
        remove_abandoned_sink_temporaries(target);
        // A name of its own per download, so that two downloads of one target never share a file.
        temporary = target;
        temporary.replace_filename(
            fmt::format(".{}.part-{}", target.filename().string(), random_hex_token().substr(0, sink_token_digits)));
        flags |= O_EXCL;
    }
    const int fd = ::open(temporary.c_str(), flags, 0644);
    if (fd < 0) return fail(fmt::format("Could not create {}: {}", temporary, os_error_text(errno)));
    FileSink sink(target, std::move(temporary), fd, std::move(digest));
    if (auto emptied = sink.empty_existing_file(); !emptied) return fail(emptied.error());
    return sink;
}

// Truncates only a file that has content: ext4 writes a file out at close once it was truncated
// to nothing (its guard for replace-by-truncate), even when it was empty already, which for a
// large body took a good part of a second.
Result<void> FileSink::empty_existing_file() {
    struct stat status {};
    if (::fstat(fd_, &status) != 0) return failure("create");
    if (status.st_size > 0 && ::ftruncate(fd_, 0) != 0) return failure("create");
    return {};
}

Result<void> FileSink::failure(std::string_view action) {
    const int code = errno;
    discard();
    return fail(fmt::format("Could not {} {}: {}", action, target_, os_error_text(code)));
}

Result<void> FileSink::write(std::string_view bytes) {
    if (digest_) digest_->update(bytes);
    size_ += bytes.size();
    while (!bytes.empty()) {
        const auto written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return failure("write");
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::string FileSink::finish_digest() { return digest_ ? digest_->finish_hex() : std::string(); }

Result<void> FileSink::commit(bool sync_to_disk) {
    if (sync_to_disk && ::fsync(fd_) != 0) return failure("write");
    if (::close(std::exchange(fd_, -1)) != 0) return failure("write");
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) return failure("replace");
    temporary_.clear();
    return {};
}

void FileSink::discard() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

}  // namespace ruvo::core::http::detail
