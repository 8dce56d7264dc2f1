#pragma once
// One mutex per file (or folder) of the process's choosing, so that every read-change-write of
// that file within the process runs alone. The key is the path made absolute and normal, with
// the links of its existing part followed, so two spellings of one file share a lock.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace ruvo::core {

class PathLocks {
public:
    // Blocks until the path's lock is free; held until the answer goes.
    std::unique_lock<std::mutex> lock(const std::filesystem::path& path);

private:
    std::mutex registry_;
    // Never shrinks: a launcher meets a handful of game directories.
    std::map<std::filesystem::path, std::unique_ptr<std::mutex>> locks_;
};

std::filesystem::path path_lock_key(const std::filesystem::path& path);

}  // namespace ruvo::core
