#include "mods/ruvoui_locks.hpp"

#include <map>
#include <mutex>
#include <string>

#include "core/text/utf8.hpp"

namespace ruvo::mods {
namespace ruvoui_locks_detail {

// A table's own lock is held only for the look-up, never across a wait.
class LockTable {
public:
    std::shared_ptr<core::AsyncLock> entry(const std::string& key) {
        std::lock_guard lock(mutex_);
        auto& slot = locks_[key];
        if (!slot) slot = std::make_shared<core::AsyncLock>();
        return slot;
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<core::AsyncLock>> locks_;
};

// Never destroyed: a task may still hold an entry while the process ends.
LockTable& key_locks() {
    static auto* table = new LockTable;
    return *table;
}

LockTable& folder_locks() {
    static auto* table = new LockTable;
    return *table;
}

}  // namespace ruvoui_locks_detail

std::shared_ptr<core::AsyncLock> ruvoui_key_lock(std::string_view state_key) {
    return ruvoui_locks_detail::key_locks().entry(core::to_lower_ascii(core::trim_white_space(state_key)));
}

std::shared_ptr<core::AsyncLock> ruvoui_folder_lock(std::string_view folder_key) {
    return ruvoui_locks_detail::folder_locks().entry(std::string(folder_key));
}

}  // namespace ruvo::mods
