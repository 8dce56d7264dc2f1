#include "support/made_once.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace ruvo::test {
namespace made_once_detail {

// An exclusive flock on "<target>.lock", held for the object's life; the kernel drops it when
// the process dies, so a crashed maker never blocks the others.
class TargetLock {
public:
    explicit TargetLock(const std::filesystem::path& target) {
        const std::string file = target.string() + ".lock";
        fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) throw std::runtime_error("could not open " + file + ": " + std::strerror(errno));
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            const std::string reason = std::strerror(errno);
            ::close(fd_);
            throw std::runtime_error("could not lock " + file + ": " + reason);
        }
    }
    ~TargetLock() { ::close(fd_); }
    TargetLock(const TargetLock&) = delete;
    TargetLock& operator=(const TargetLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace made_once_detail

std::filesystem::path made_once(const std::filesystem::path& target,
                             const std::function<void(const std::filesystem::path& staging)>& make) {
    // Once in place it stays, so the common case needs no lock.
    if (std::filesystem::exists(target)) return target;
    std::filesystem::create_directories(target.parent_path());
    const made_once_detail::TargetLock lock(target);
    if (std::filesystem::exists(target)) return target;
    const std::filesystem::path staging = target.string() + ".tmp-" + std::to_string(::getpid());
    std::filesystem::remove_all(staging);
    try {
        make(staging);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(staging, ignored);
        throw;
    }
    std::filesystem::rename(staging, target);
    return target;
}

}  // namespace ruvo::test
