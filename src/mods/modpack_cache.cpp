/*
 * Hands the version to the shared launch cache wipe and passes on only whether it worked, or its
 * error.
 */
#include "mods/modpack_cache.hpp"

#include <utility>

#include "versions/upkeep/launch_caches.hpp"

namespace ruvo::mods {

Result<void> clear_modpack_cache(core::AppHandle& app, const Modpack& modpack, std::string mc_version) {
    static_cast<void>(modpack);
    auto cleared = versions::wipe_launch_caches(app, std::move(mc_version));
    if (!cleared) return fail(cleared.error());
    return {};
}

}  // namespace ruvo::mods
