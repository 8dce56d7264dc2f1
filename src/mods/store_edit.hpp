#pragma once
// One load-change-save of the modpack store under MODS_STORE_LOCK. A change that fails saves
// nothing; the lock is never held while anything waits for the main thread.

#include <mutex>
#include <utility>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "mods/mods_store.hpp"

namespace ruvo::mods {

template <class Change>
auto change_store(const core::AppHandle& app, Change&& change) -> decltype(change(std::declval<ModsStore&>())) {
    std::lock_guard lock(MODS_STORE_LOCK);
    auto store = list_modpacks(app);
    if (!store) return fail(store.error());
    auto outcome = change(*store);
    if (!outcome) return outcome;
    if (auto saved = save_mods_store(app, *store); !saved) return fail(saved.error());
    return outcome;
}

}  // namespace ruvo::mods
