/*
 * Puts one journal entry back: each recorded after-value is compared with what is stored now, and
 * the before-value is written only where the two still match. Settings go first, then the mods
 * store, then the active game directory; the journal without the entry is saved last. One running
 * count, `left`, passes through all steps and gathers the changes that were skipped. The journal
 * lock is held throughout and the store lock is taken inside it, so code that needs both must take
 * them in that order.
 */
#include "crash/fixes/fix_undo.hpp"

#include <mutex>

#include "core/atomic_file.hpp"
#include "core/json_store.hpp"
#include "crash/fixes/fix_state.hpp"
#include "crash/fixes/json_equal.hpp"
#include "mods/modpack_records.hpp"
#include "mods/mods_store.hpp"
#include "settings/instance_commands.hpp"
#include "settings/instances.hpp"
#include "settings/settings.hpp"
#include "settings/settings_commands.hpp"
#include "settings/settings_file.hpp"
#include "settings/settings_save.hpp"
#include "settings/system_info.hpp"

namespace ruvo::crash {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// With before 4 and after 8, a current 8 becomes 4 again, while a current 6 stays 6 and adds one
// to `left`. The changes are judged one by one, so a skipped one does not stop the rest.
void restore_field_changes(Json& object, const std::vector<FieldChange>& changes, std::uint32_t& left) {
    if (!object.is_object()) object = Json::object();
    for (const FieldChange& change : changes) {
        const auto found = object.find(change.key);
        // An absent key reads as null, so a change that removed the key (after is null) still
        // matches and can be put back.
        const Json current = found == object.end() ? Json(nullptr) : *found;
        if (!json_values_equal(current, change.after)) {
            ++left;
            continue;
        }
        // A null before stands for a key that was not there, so the key is erased instead of being
        // stored as null.
        if (change.before.is_null()) {
            object.erase(change.key);
        } else {
            object[change.key] = change.before;
        }
    }
}

namespace fix_undo_detail {

// Another game directory's settings: its file alone, without the active directory's side
// effects (transfer file, autostart), after the same rules as a save.
Result<void> save_settings_in(const fs::path& folder, settings::Settings rebuilt) {
    const fs::path file = folder / "settings.json";
    auto loaded = core::load_store(file, settings::read_settings, settings::default_settings());
    // Stops before the write, so a settings file that could not be read is not replaced.
    if (!loaded.savable) return fail(std::string("The settings of that game directory could not be read."));
    const settings::Settings stored =
        settings::settings_to_store(loaded.value, std::move(rebuilt), settings::system_info().max_ram_gb);
    return core::write_file_atomic(file, settings::settings_file_text(stored));
}

// Works on the JSON form, because the changes are recorded by key, and converts back to Settings
// before saving. A restored value that does not read as settings therefore fails here with the
// file untouched.
Result<void> undo_settings(core::AppHandle& app, const CrashFixPatch& patch, std::uint32_t& left) {
    const fs::path active = settings::launcher_data_dir(&app);
    // A patch without a folder means the directory that is active now.
    const fs::path folder = patch.settings_folder ? fs::path(*patch.settings_folder) : active;
    auto object = settings_json_in(app, folder);
    if (!object) return fail(object.error());
    restore_field_changes(*object, patch.settings, left);
    auto rebuilt = settings::settings_from_json_value(*object);
    if (!rebuilt) return fail(rebuilt.error());
    if (folder == active) return settings::save_settings(app, std::move(*rebuilt));
    return save_settings_in(folder, std::move(*rebuilt));
}

// Keeps the order of `mods` but takes each mod's content from `by_slug`, which is passed by value
// because it is used up on the way. With mods [b, a] and by_slug {a, b, c} the result is [b, a,
// c]; with by_slug {a} it is [a].
Json rebuilt_mod_list(const Json& mods, Json by_slug) {
    Json list = Json::array();
    for (const Json& mod : mods) {
        if (!mod.is_object()) continue;
        const auto slug = mod.find("slug");
        if (slug == mod.end() || !slug->is_string()) continue;
        const auto kept = by_slug.find(slug->get<std::string>());
        if (kept == by_slug.end()) continue;
        list.push_back(*kept);
        // Erasing marks the mod as placed: a second entry with the same slug finds nothing and is
        // skipped, and what remains after the loop are just the returning mods.
        by_slug.erase(kept);
    }
    // Mods the undo brings back, in the byte order of their slugs.
    std::vector<std::string> returning;
    for (const auto& item : by_slug.items()) returning.push_back(item.key());
    std::sort(returning.begin(), returning.end());
    for (const auto& slug : returning) list.push_back(by_slug[slug]);
    return list;
}

// Restores the plain fields, then the mods, then the dependency overrides on a JSON copy.
// `modpack` is assigned only once that copy has been read back, so a failure leaves it as it was.
Result<void> undo_modpack(mods::Modpack& modpack, const CrashFixPatch& patch, std::uint32_t& left) {
    Json object = mods::modpack_to_json_value(modpack);
    restore_field_changes(object, patch.modpack_fields, left);
    const auto mods_value = object.find("mods");
    // Copied because object["mods"] is overwritten below while this list still supplies the order.
    const Json mods = mods_value != object.end() && mods_value->is_array() ? *mods_value : Json::array();
    Json by_slug = mods_by_slug(object);
    restore_field_changes(by_slug, patch.mods, left);
    object["mods"] = rebuilt_mod_list(mods, std::move(by_slug));
    const auto overrides_value = object.find("dependency_overrides");
    // A missing map counts as empty, so overrides the fix removed can still be put back.
    Json overrides =
        overrides_value != object.end() && overrides_value->is_object() ? *overrides_value : Json::object();
    restore_field_changes(overrides, patch.overrides, left);
    object["dependency_overrides"] = std::move(overrides);
    auto read = json::read_value<mods::Modpack>(object);
    if (!read) return fail(read.error());
    modpack = std::move(*read);
    return {};
}

// Needs two things: the modpack the fix activated is still active, and the earlier one still
// exists. With before A and after B, an active C or a deleted A leaves the choice alone and counts
// one.
void undo_active_modpack(mods::ModsStore& store, const FieldChange& change, std::uint32_t& left) {
    const std::string wanted = change.before.is_string() ? change.before.get<std::string>() : std::string();
    const bool still_after = change.after.is_string() && change.after.get<std::string>() == store.active_modpack_id;
    const bool wanted_exists = std::any_of(store.modpacks.begin(), store.modpacks.end(),
                                           [&](const mods::Modpack& modpack) { return modpack.id == wanted; });
    if (still_after && wanted_exists) {
        store.active_modpack_id = wanted;
    } else {
        ++left;
    }
}

Result<void> undo_store_changes(core::AppHandle& app, const CrashFixPatch& patch, std::uint32_t& left) {
    const bool modpack_changed = !patch.modpack_fields.empty() || !patch.mods.empty() || !patch.overrides.empty();
    // A patch that touches nothing in the store takes no lock and rewrites no file.
    if (!modpack_changed && !patch.active_modpack) return {};
    // Held from the read to the save, so a change made by another holder of this lock cannot fall
    // between them and be overwritten.
    std::lock_guard lock(mods::MODS_STORE_LOCK);
    auto store = mods::list_modpacks(app);
    if (!store) return fail(store.error());
    if (modpack_changed) {
        const auto found = std::find_if(store->modpacks.begin(), store->modpacks.end(),
                                        [&](const mods::Modpack& modpack) { return modpack.id == patch.modpack_id; });
        if (found == store->modpacks.end()) {
            // A modpack that is gone counts once, however many of its fields, mods and overrides
            // were recorded.
            ++left;
        } else if (auto undone = undo_modpack(*found, patch, left); !undone) {
            // Returns before the save, so the stored file keeps its state when the modpack cannot
            // be rebuilt.
            return undone;
        }
    }
    if (patch.active_modpack) undo_active_modpack(*store, *patch.active_modpack, left);
    return mods::save_mods_store(app, *store);
}

void undo_game_instance(core::AppHandle& app, const FieldChange& change, std::uint32_t& left) {
    const auto instances = settings::get_game_instances(app);
    if (change.before.is_string() && change.after.is_string() && change.after.get<std::string>() == instances.active_id) {
        // A directory removed since then leaves the active one as it is, uncounted.
        static_cast<void>(settings::set_active_game_instance(app, change.before.get<std::string>()));
    } else {
        ++left;
    }
}

}  // namespace fix_undo_detail

Result<std::uint32_t> undo_crash_fix(core::AppHandle& app, const std::string& undo_id) {
    using namespace fix_undo_detail;
    std::lock_guard lock(CRASH_FIX_JOURNAL_LOCK);
    // Read and written in one folder, although the undo may switch the game directory between.
    const fs::path journal_folder = settings::launcher_data_dir(&app);
    CrashFixUndoStore store = load_crash_fix_undo_store(journal_folder);
    const auto found = std::find_if(store.entries.begin(), store.entries.end(),
                                    [&](const CrashFixUndoEntry& entry) { return entry.id == undo_id; });
    if (found == store.entries.end()) return fail(std::string(undo_entry_not_found_text));
    // A copy, since the erase on the next line destroys the entry it comes from.
    const CrashFixPatch patch = found->patch;
    // Removed in memory only. If a later step fails, the entry is still in the journal file and
    // can be undone again; values already restored by then no longer match their after-value and
    // are counted in `left`.
    store.entries.erase(found);
    std::uint32_t left = 0;
    if (!patch.settings.empty()) {
        if (auto undone = undo_settings(app, patch, left); !undone) return fail(undone.error());
    }
    if (auto undone = undo_store_changes(app, patch, left); !undone) return fail(undone.error());
    // Comes after the settings step, which looks up the active directory at the moment it runs.
    if (patch.game_instance) undo_game_instance(app, *patch.game_instance, left);
    if (auto saved = save_crash_fix_undo_store(journal_folder, store); !saved) return fail(saved.error());
    return left;
}

CrashFixUndoInfo get_crash_fix_undo_info() {
    return crash_fix_undo_info(load_crash_fix_undo_store(settings::launcher_data_dir(nullptr)));
}

}  // namespace ruvo::crash
