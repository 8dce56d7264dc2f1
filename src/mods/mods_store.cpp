/*
 * Loads, upgrades and saves the modpack store file, and picks the active modpack by Minecraft
 * version until the player has chosen one. Loading creates the defaults when no file exists, sets
 * an unparsable file aside, and writes back whatever the migration changed. Loading can therefore
 * write, yet neither it nor saving takes the lock: a caller that edits holds it from load to save.
 */
#include "mods/mods_store.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/atomic_file.hpp"
#include "core/folders.hpp"
#include "core/json_store.hpp"
#include "core/read_file.hpp"
#include "core/text/utf8.hpp"
#include "mods/default_modpacks.hpp"

namespace ruvo::mods {

namespace fs = std::filesystem;

// Not recursive: a thread that already holds it must not call sync_implicit_default_modpack, which
// locks it again.
std::mutex MODS_STORE_LOCK;

namespace store_detail {

constexpr std::string_view explicit_flag_key = "modpack_explicitly_selected";
constexpr std::string_view not_utf8_text = "stream did not contain valid UTF-8";

Result<ModsStore> save_defaults(const core::AppHandle& app) {
    ModsStore store = build_default_modpacks();
    if (auto saved = save_mods_store(app, store); !saved) return fail(saved.error());
    return store;
}

std::vector<Modpack>::iterator find_id(std::vector<Modpack>& modpacks, std::string_view id) {
    return std::find_if(modpacks.begin(), modpacks.end(), [&](const Modpack& m) { return m.id == id; });
}

bool has_id(std::vector<Modpack>& modpacks, std::string_view id) { return find_id(modpacks, id) != modpacks.end(); }

// Before the first "default-custom", or at the end.
void insert_before_custom(std::vector<Modpack>& modpacks, Modpack modpack) {
    modpacks.insert(find_id(modpacks, default_custom_id), std::move(modpack));
}

// Answers whether the range was replaced. A modpack with no range compares unequal to the fresh
// one, so it gets one too.
bool refresh_vulcan_range(std::vector<Modpack>& modpacks) {
    const auto vulcan = find_id(modpacks, default_vulcan_id);
    if (vulcan == modpacks.end()) return false;
    ModpackAutoDefault fresh = vulcan_auto_default();
    if (vulcan->auto_default == fresh) return false;
    vulcan->auto_default = std::move(fresh);
    return true;
}

}  // namespace store_detail

fs::path mods_store_path(const core::AppHandle& app) {
    return core::app_data_folder(&app) / mods_store_file_name;
}

// Changes the store in memory only and answers whether it must be saved. The flag's presence is
// passed in because a missing flag reads as false, just like a stored false.
bool migrate_mods_store(ModsStore& store, bool had_explicit_flag) {
    using namespace store_detail;
    // Without a stored flag the choice is inferred: an active modpack other than the default
    // vulcan one counts as picked by the player.
    if (!had_explicit_flag) store.modpack_explicitly_selected = store.active_modpack_id != default_vulcan_id;
    bool changed = refresh_vulcan_range(store.modpacks);
    if (!had_explicit_flag) changed = true;
    // When both are missing, neoforge goes in before vanilla, and each lands directly before
    // custom, giving neoforge, vanilla, custom.
    if (!has_id(store.modpacks, default_neoforge_id)) {
        insert_before_custom(store.modpacks, build_default_neoforge_modpack());
        changed = true;
    }
    if (has_id(store.modpacks, default_vanilla_id)) {
        if (repair_default_modpack_loaders(store.modpacks)) changed = true;
    } else {
        insert_before_custom(store.modpacks, build_default_vanilla_modpack());
        repair_default_modpack_loaders(store.modpacks);
        changed = true;
    }
    return changed;
}

Result<ModsStore> list_modpacks(const core::AppHandle& app) {
    const fs::path path = mods_store_path(app);
    std::error_code ec;
    if (!fs::exists(path, ec)) return store_detail::save_defaults(app);

    // A file that cannot be read or is not UTF-8 ends the load here and stays in place; only text
    // that fails to parse as a store is set aside.
    auto bytes = core::read_file_bytes(path);
    if (!bytes) return os_error(bytes.error());
    if (!core::is_valid_utf8(*bytes)) return fail(std::string(store_detail::not_utf8_text));

    auto value = json::read_text<nlohmann::ordered_json>(*bytes);
    // Broken JSON and valid JSON of the wrong shape end in the same error branch.
    Result<ModsStore> store = value ? read_mods_store_value(*value) : Result<ModsStore>(fail(value.error()));
    if (!store) {
        // The player's modpacks are only ever replaced once the unreadable file is safe beside it.
        if (!core::set_unparsable_store_aside(path)) {
            return fail(fmt::format("{} could not be read nor moved aside, so it is left as it is and not written over.",
                                    path.string()));
        }
        return store_detail::save_defaults(app);
    }
    // The value is present here, since a failed parse has already returned through the branch
    // above.
    const bool had_flag = value->is_object() && value->contains(store_detail::explicit_flag_key);
    if (migrate_mods_store(*store, had_flag)) {
        if (auto saved = save_mods_store(app, *store); !saved) return fail(saved.error());
    }
    return store;
}

Result<void> save_mods_store(const core::AppHandle& app, const ModsStore& store) {
    const fs::path path = mods_store_path(app);
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return os_error(ec.value());
    return core::write_file_atomic(path, mods_store_file_text(store));
}

// Holds the lock across load, choice and save, so no other edit made under it can slip in between
// and be lost.
Result<ModsStore> sync_implicit_default_modpack(const core::AppHandle& app, std::string_view mc_version) {
    std::lock_guard lock(MODS_STORE_LOCK);
    auto store = list_modpacks(app);
    if (!store || store->modpack_explicitly_selected) return store;
    std::string id = find_auto_default_modpack(*store, mc_version);
    // The file is written only for a real change, and the active id never moves to a modpack the
    // store lacks.
    if (id == store->active_modpack_id || !store_detail::has_id(store->modpacks, id)) return store;
    store->active_modpack_id = std::move(id);
    if (auto saved = save_mods_store(app, *store); !saved) return fail(saved.error());
    return store;
}

}  // namespace ruvo::mods
