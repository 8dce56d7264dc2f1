/*
 * Adds a shared modpack to the player's store and makes it the active one. The work runs as one
 * change inside change_store, which loads the store, applies the change under the lock and saves
 * it, so a refused name leaves the saved store as it was.
 */
#include "mods/shared_modpack_import.hpp"

#include <algorithm>
#include <string>

#include "core/text/utf8.hpp"
#include "core/unix_time.hpp"
#include "mods/modpack_commands.hpp"
#include "mods/store_edit.hpp"

namespace ruvo::mods {

namespace shared_import_detail {

Result<std::string> choose_name(const ModsStore& store, std::string_view name) {
    const std::string trimmed(core::trim_white_space(name));
    if (trimmed.empty()) return std::string(shared_modpack_default_name);
    std::string chosen = modpack_name_taken(store, trimmed) ? next_free_numbered_name(store, trimmed) : trimmed;
    // Counted after numbering, in Unicode scalar values rather than bytes: a name that fits by
    // itself is refused when the added number takes it over the limit.
    if (core::count_scalar_values(chosen) > max_modpack_name_length) return fail(std::string(name_too_long_text));
    return chosen;
}

}  // namespace shared_import_detail

std::vector<ModEntry> drop_local_entries(const std::vector<ModEntry>& mods) {
    std::vector<ModEntry> kept;
    // Either sign of a local jar is enough to drop an entry; the rest keep their order.
    std::copy_if(mods.begin(), mods.end(), std::back_inserter(kept), [](const ModEntry& entry) {
        return !entry.local_file && !entry.slug.starts_with(local_slug_prefix);
    });
    return kept;
}

Result<Modpack> import_shared_modpack(core::AppHandle& app, std::string_view name,
                                      const SharedModpackPayload& payload) {
    return change_store(app, [&](ModsStore& store) -> Result<Modpack> {
        auto chosen = shared_import_detail::choose_name(store, name);
        if (!chosen) return fail(chosen.error());
        Modpack modpack;
        // The id is made from the chosen name, so this must come before the next line moves that
        // name away.
        modpack.id = new_modpack_id(store, *chosen, core::unix_time_ms());
        modpack.name = std::move(*chosen);
        modpack.base = payload.base;
        modpack.performance_enabled = payload.performance_enabled;
        modpack.mods = drop_local_entries(payload.mods);
        modpack.dependency_overrides = payload.dependency_overrides;
        modpack.loader = payload.loader;
        // Pushed as a copy, since the modpack is still needed for its id and as the return value.
        store.modpacks.push_back(modpack);
        store.active_modpack_id = modpack.id;
        store.modpack_explicitly_selected = true;
        return modpack;
    });
}

}  // namespace ruvo::mods
