/*
 * Answers the pack listing of the active game directory, after switching one pack in options.txt
 * when asked to. The listing is built after that write.
 */
#include "resource_packs/listing_commands.hpp"

#include "resource_packs/enabled_packs.hpp"
#include "resource_packs/pack_paths.hpp"
#include "settings/instances.hpp"

namespace ruvo::resource_packs {

Result<ResourcePackListing> list_resource_packs(std::string mc_version) {
    return build_resource_pack_listing(settings::active_game_dir(), mc_version);
}

Result<ResourcePackListing> set_resource_pack_enabled(std::string name, bool enabled, std::string mc_version) {
    const auto game_dir = settings::active_game_dir();
    // Only the success of the lookup matters; on failure the call returns before options.txt is
    // touched.
    if (auto pack = resolve_pack_path(pack_folder(game_dir), name); !pack) return std::unexpected(pack.error());
    if (auto updated = update_options_resource_packs(game_dir, name, enabled); !updated) {
        return std::unexpected(updated.error());
    }
    return build_resource_pack_listing(game_dir, mc_version);
}

}  // namespace ruvo::resource_packs
