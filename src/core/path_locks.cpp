/*
 * Finds or creates a path's mutex under the registry mutex, then waits for it with the registry
 * released, so a long hold on one path does not block the others.
 */
#include "core/path_locks.hpp"

#include <system_error>

namespace ruvo::core {

namespace fs = std::filesystem;

fs::path path_lock_key(const fs::path& path) {
    std::error_code ec;
    fs::path key = fs::weakly_canonical(path, ec);
    if (ec) key = fs::absolute(path, ec).lexically_normal();
    if (ec) key = path.lexically_normal();
    return key;
}

std::unique_lock<std::mutex> PathLocks::lock(const fs::path& path) {
    std::mutex* mutex = nullptr;
    {
        std::lock_guard held(registry_);
        auto& slot = locks_[path_lock_key(path)];
        if (!slot) slot = std::make_unique<std::mutex>();
        // Stays valid after the registry is released: entries are never erased and each mutex has
        // its own heap allocation.
        mutex = slot.get();
    }
    return std::unique_lock(*mutex);
}

}  // namespace ruvo::core
