/*
 * Freezes a folder in the constructor and thaws it in the destructor, by inode flag for root and
 * by mode for other users. fd_ stays open in the flag case and so also tells the destructor which
 * way to undo. Freezing can fail without an exception, so a test has to ask frozen() before
 * relying on it.
 */
#pragma once
// A folder whose entries cannot be renamed while the object lives: immutable for root (who
// ignores modes), read-only for anyone else.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace ruvo::test {

class FrozenFolder {
public:
    explicit FrozenFolder(const std::filesystem::path& folder) : folder_(folder) {
        if (::geteuid() == 0) {
            fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            int flags = 0;
            if (fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
                // The flags are read first and written back with one bit added, so the folder's
                // other attributes stay.
                flags |= FS_IMMUTABLE_FL;
                frozen_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
            }
        } else {
            frozen_ = ::chmod(folder.c_str(), 0555) == 0;
        }
    }
    // The flag has to go, since not even root can delete an immutable folder or its entries.
    ~FrozenFolder() {
        if (fd_ >= 0) {
            int flags = 0;
            if (::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
            }
            ::close(fd_);
        } else {
            ::chmod(folder_.c_str(), 0755);
        }
    }
    FrozenFolder(const FrozenFolder&) = delete;
    FrozenFolder& operator=(const FrozenFolder&) = delete;
    bool frozen() const { return frozen_; }

private:
    std::filesystem::path folder_;
    int fd_ = -1;
    bool frozen_ = false;
};

}  // namespace ruvo::test
