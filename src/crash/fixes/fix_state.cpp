/*
 * Captures the launcher state around a fix batch as JSON and works out what differs. A snapshot
 * combines one folder's settings, the active game instance and modpack ids, and one modpack's
 * record. Two snapshots then go through diff_crash_fix_state, which compares them key by key and
 * keeps the old and new value of each difference. Both snapshots should be taken with the same
 * modpack id and settings folder, or the patch would mix unrelated states.
 */
#include "crash/fixes/fix_state.hpp"

#include <mutex>
#include <set>

#include "core/json_store.hpp"
#include "crash/fixes/json_equal.hpp"
#include "mods/mods_store.hpp"
#include "settings/instance_commands.hpp"
#include "settings/instances.hpp"
#include "settings/settings.hpp"
#include "settings/settings_file.hpp"

namespace ruvo::crash {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

Result<Json> settings_json_in(core::AppHandle& app, const fs::path& folder) {
    // The active folder goes through the settings service. The file is read directly in the other
    // case, which arises when a batch has switched the game directory and its first folder is no
    // longer active.
    if (folder == settings::launcher_data_dir(&app)) return settings::settings_to_json_value(settings::load_settings(app));
    auto loaded = core::load_store(folder / "settings.json", settings::read_settings, settings::default_settings());
    return settings::settings_to_json_value(loaded.value);
}

Result<CrashFixSnapshot> snapshot_crash_fix_state(core::AppHandle& app, std::optional<std::string> modpack_id,
                                                  const std::optional<fs::path>& settings_folder) {
    CrashFixSnapshot snapshot;
    auto settings_json = settings_json_in(app, settings_folder ? *settings_folder : settings::launcher_data_dir(&app));
    if (!settings_json) return fail(settings_json.error());
    snapshot.settings = std::move(*settings_json);
    snapshot.active_instance_id = settings::get_game_instances(app).active_id;
    // The lambda limits the lock to the load; the search below works on the returned store and
    // needs no lock.
    Result<mods::ModsStore> store = [&] {
        // The load may migrate and write the store.
        std::lock_guard lock(mods::MODS_STORE_LOCK);
        return mods::list_modpacks(app);
    }();
    if (!store) return fail(store.error());
    snapshot.active_modpack_id = store->active_modpack_id;
    // The second snapshot of a batch passes the first one's id, so a switched active modpack shows
    // up in active_modpack_id and not as a change to every modpack field.
    snapshot.modpack_id = modpack_id ? std::move(*modpack_id) : store->active_modpack_id;
    // Stays null if no modpack matches, which the comparison treats like an object without keys.
    snapshot.modpack = nullptr;
    for (const auto& modpack : store->modpacks) {
        if (modpack.id == snapshot.modpack_id) {
            snapshot.modpack = mods::modpack_to_json_value(modpack);
            break;
        }
    }
    return snapshot;
}

std::vector<FieldChange> diff_json_objects(const Json& before, const Json& after,
                                           const std::vector<std::string_view>& excluded) {
    // Stands in for null and other non-objects. It is static so that the references below stay
    // bound to a living object without copying the inputs.
    static const Json empty = Json::object();
    const Json& a = before.is_object() ? before : empty;
    const Json& b = after.is_object() ? after : empty;
    // The set merges the keys of both sides, so additions and removals are both seen, and gives
    // the sorted order.
    std::set<std::string> keys;
    for (const auto& item : a.items()) keys.insert(item.key());
    for (const auto& item : b.items()) keys.insert(item.key());
    std::vector<FieldChange> changes;
    for (const std::string& key : keys) {
        bool skip = false;
        for (std::string_view out : excluded) skip = skip || out == key;
        if (skip) continue;
        const auto in_a = a.find(key);
        const auto in_b = b.find(key);
        // A missing key is recorded as null. Comparing {"a":1,"b":2} with {"b":2,"c":3} yields two
        // changes: a from 1 to null, and c from null to 3.
        Json old_value = in_a == a.end() ? Json(nullptr) : *in_a;
        Json new_value = in_b == b.end() ? Json(nullptr) : *in_b;
        if (!json_values_equal(old_value, new_value)) changes.push_back({key, std::move(old_value), std::move(new_value)});
    }
    return changes;
}

// Keying by slug makes the comparison independent of the order of the list, so moving a mod is no
// change. Entries that are not objects or lack a string slug are left out; a null modpack gives an
// empty object.
Json mods_by_slug(const Json& modpack) {
    Json by_slug = Json::object();
    if (!modpack.is_object()) return by_slug;
    const auto mods = modpack.find("mods");
    if (mods == modpack.end() || !mods->is_array()) return by_slug;
    for (const Json& mod : *mods) {
        if (!mod.is_object()) continue;
        const auto slug = mod.find("slug");
        if (slug != mod.end() && slug->is_string()) by_slug[slug->get<std::string>()] = mod;
    }
    return by_slug;
}

namespace fix_state_detail {

// A missing or non-object value counts as no overrides, so the diff can treat both sides alike.
Json overrides_of(const Json& modpack) {
    if (!modpack.is_object()) return Json::object();
    const auto found = modpack.find("dependency_overrides");
    return found != modpack.end() && found->is_object() ? *found : Json::object();
}

std::optional<FieldChange> choice_change(std::string_view key, const std::string& before, const std::string& after) {
    if (before == after) return std::nullopt;
    return FieldChange{std::string(key), before, after};
}

}  // namespace fix_state_detail

CrashFixPatch diff_crash_fix_state(const CrashFixSnapshot& before, const CrashFixSnapshot& after) {
    using namespace fix_state_detail;
    CrashFixPatch patch;
    patch.settings = diff_json_objects(before.settings, after.settings, {});
    patch.modpack_id = before.modpack_id;
    // The two excluded keys are compared separately below. Left in, one toggled mod would record
    // the whole mods array, and undoing it would involve mods the batch never touched.
    patch.modpack_fields = diff_json_objects(before.modpack, after.modpack, {"mods", "dependency_overrides"});
    patch.mods = diff_json_objects(mods_by_slug(before.modpack), mods_by_slug(after.modpack), {});
    patch.overrides = diff_json_objects(overrides_of(before.modpack), overrides_of(after.modpack), {});
    patch.active_modpack = choice_change("active_modpack_id", before.active_modpack_id, after.active_modpack_id);
    patch.game_instance = choice_change("active_instance", before.active_instance_id, after.active_instance_id);
    return patch;
}

// modpack_id is not looked at, since it is filled in even when nothing changed; it says where
// changes belong and is not one itself.
bool patch_is_empty(const CrashFixPatch& patch) {
    return patch.settings.empty() && patch.modpack_fields.empty() && patch.mods.empty() && patch.overrides.empty() &&
           !patch.active_modpack && !patch.game_instance;
}

}  // namespace ruvo::crash
