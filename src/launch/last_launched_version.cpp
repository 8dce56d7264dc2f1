/*
 * Keeps one optional version id for the whole process behind a mutex, so a launch can write it
 * while another thread reads it.
 */
#include "launch/last_launched_version.hpp"

#include <mutex>

namespace ruvo::launch {
namespace last_launched_version_detail {

struct LastLaunched {
    std::mutex mutex;
    std::optional<std::string> version_id;
};

LastLaunched& last_launched() {
    static LastLaunched value;
    return value;
}

}  // namespace last_launched_version_detail

void remember_launched_version(std::string version_id) {
    auto& last = last_launched_version_detail::last_launched();
    std::lock_guard lock(last.mutex);
    last.version_id = std::move(version_id);
}

std::optional<std::string> last_launched_version() {
    auto& last = last_launched_version_detail::last_launched();
    // The returned copy is made before the lock is released, so a later write cannot change it.
    std::lock_guard lock(last.mutex);
    return last.version_id;
}

}  // namespace ruvo::launch
