/*
 * Edits the stored modpacks: the list itself, the active selection, and each modpack's mods, flags
 * and dependency overrides. Every edit is a callback given to change_store, which hands it the
 * store to change in place. Except for creation, the callback first looks up its modpack by id and
 * fails when there is none. Jar files are handled at two points: cloning copies local jars during
 * its edit, while removing a mod deletes them after its edit has succeeded.
 */
#include "mods/modpack_commands.hpp"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/http/endpoints.hpp"
#include "core/http/url.hpp"
#include "core/names.hpp"
#include "core/text/utf8.hpp"
#include "core/unix_time.hpp"
#include "mods/basics/mods_folder.hpp"
#include "mods/default_modpacks.hpp"
#include "mods/local_mod_folders.hpp"
#include "mods/modpack_folders.hpp"
#include "mods/mods_store.hpp"
#include "mods/store_edit.hpp"
#include "settings/instances.hpp"
#include "settings/settings_file.hpp"

namespace ruvo::mods {

namespace fs = std::filesystem;

namespace edit_detail {

constexpr std::string_view mod_not_found = "Mod not found";
constexpr std::string_view empty_name = "Name cannot be empty";
constexpr std::string_view name_taken = "A modpack with this name already exists";
constexpr std::string_view default_not_deletable = "Default modpacks cannot be deleted";

// The answer points into the store's own vector, so it holds only until a modpack is added or
// erased.
Result<Modpack*> find_modpack(ModsStore& store, std::string_view id) {
    const auto found =
        std::find_if(store.modpacks.begin(), store.modpacks.end(), [&](const Modpack& m) { return m.id == id; });
    if (found == store.modpacks.end()) return fail(std::string(modpack_not_found_text));
    return &*found;
}

// Finds the first entry with the slug; the pointer holds only while the modpack's mod list is not
// resized.
Result<ModEntry*> find_mod(Modpack& modpack, std::string_view slug) {
    const auto found = std::find_if(modpack.mods.begin(), modpack.mods.end(),
                                    [&](const ModEntry& entry) { return entry.slug == slug; });
    if (found == modpack.mods.end()) return fail(std::string(mod_not_found));
    return &*found;
}

bool has_slug(const std::vector<ModEntry>& mods, std::string_view slug) {
    return std::any_of(mods.begin(), mods.end(), [&](const ModEntry& entry) { return entry.slug == slug; });
}

// Copies the local jars of the clone's entries into its own folder; an entry whose jar cannot
// be copied keeps what it had.
void copy_local_jars(std::vector<ModEntry>& mods, const fs::path& from, const fs::path& to) {
    for (ModEntry& entry : mods) {
        // Entries without a local jar need no copy, and a name that fails the check must not be
        // joined to a folder path.
        if (!entry.local_file || !core::is_safe_file_name(*entry.local_file)) continue;
        const fs::path source = from / *entry.local_file;
        std::error_code ec;
        if (!fs::exists(source, ec)) continue;
        auto target = copy_to_unique_file(source, to, *entry.local_file);
        if (!target) continue;
        // The name is read back from the path that was really written, and the slug is rebuilt
        // from it, so that the clone's entry and its jar agree.
        entry.local_file = target->filename().string();
        entry.slug = std::string(local_slug_prefix) + *entry.local_file;
    }
}

// Install folders of this modpack: its key, "-", then the version.
bool is_install_folder_of(std::string_view folder, std::string_view key) {
    // The dash test keeps keys with a common start apart: key "abc" matches "abc-1.21" but not
    // "abcd-1.21". The size test comes first so that the index stays in range.
    return folder.size() > key.size() && folder.starts_with(key) && folder[key.size()] == '-';
}

// Looks through the install folders in the active game directory and removes the jar from those
// that belong to this modpack, whatever their version. A root that cannot be listed ends it
// quietly.
void delete_installed_copies(const core::AppHandle& app, const Modpack& modpack, const std::string& local_file) {
    const std::string key = modpack_folder_key(modpack);
    std::error_code ec;
    fs::directory_iterator items(settings::active_game_dir(&app) / cloud_mods_folder_name, ec);
    if (ec) return;
    for (const auto& item : items) {
        const std::string name = core::decode_utf8_lossy(item.path().filename().native());
        if (!is_install_folder_of(name, key)) continue;
        const fs::path jar = item.path() / local_file;
        // A folder of that name is left alone, and a failed removal is dropped so that the other
        // install folders still get their turn.
        if (fs::is_regular_file(jar, ec)) fs::remove(jar, ec);
    }
}

}  // namespace edit_detail

// The comparison is exact, so "Pack" and "pack" are different names.
bool modpack_name_taken(const ModsStore& store, std::string_view name) {
    return std::any_of(store.modpacks.begin(), store.modpacks.end(), [&](const Modpack& m) { return m.name == name; });
}

// Counts up from 2 until a name is free: "Pack" becomes "Pack 2", or "Pack 3" when that is taken
// too. An existing number is not parsed, so "Pack 2" becomes "Pack 2 2".
std::string next_free_numbered_name(const ModsStore& store, std::string_view name) {
    for (unsigned n = 2;; ++n) {
        std::string candidate = fmt::format("{} {}", name, n);
        if (!modpack_name_taken(store, candidate)) return candidate;
    }
}

std::string new_modpack_id(const ModsStore& store, std::string_view name, std::uint64_t now_ms) {
    const std::string base = fmt::format("custom-{}-{}", slugify_modpack_name(name), now_ms);
    const auto taken = [&](const std::string& id) {
        return std::any_of(store.modpacks.begin(), store.modpacks.end(), [&](const Modpack& m) { return m.id == id; });
    };
    // Names with the same slug created in the same millisecond share a base; the second then gets
    // the base with "-2" added.
    if (!taken(base)) return base;
    for (unsigned n = 2;; ++n) {
        std::string candidate = fmt::format("{}-{}", base, n);
        if (!taken(candidate)) return candidate;
    }
}

// Keeps an icon address only when it is HTTPS on the configured CDN host. Anything else gives no
// icon rather than an error, so the modpack is still created.
std::optional<std::string> accepted_icon_url(std::optional<std::string_view> icon_url) {
    if (!icon_url) return std::nullopt;
    const std::string_view trimmed = core::trim_white_space(*icon_url);
    auto cdn = core::http::parse_http_url(core::http::endpoints().modrinth_cdn);
    if (!cdn) return std::nullopt;
    // The closing slash ends the host name, so a longer host that only begins with the same text
    // does not match.
    const std::string prefix = fmt::format("https://{}/", cdn->host);
    if (!trimmed.starts_with(prefix)) return std::nullopt;
    return std::string(trimmed);
}

Result<Modpack> create_modpack(core::AppHandle& app, std::string_view name, std::optional<std::string> loader,
                               std::optional<std::string> icon_url) {
    const std::string trimmed(core::trim_white_space(name));
    if (trimmed.empty()) return fail(std::string(edit_detail::empty_name));
    // The limit counts Unicode scalar values, not bytes: a precomposed "é" counts as 1 although it
    // takes 2 bytes in UTF-8.
    if (core::count_scalar_values(trimmed) > max_modpack_name_length) return fail(std::string(name_too_long_text));
    return change_store(app, [&](ModsStore& store) -> Result<Modpack> {
        // Tested inside the edit, against the same store that receives the new entry.
        if (modpack_name_taken(store, trimmed)) return fail(std::string(edit_detail::name_taken));
        Modpack modpack;
        modpack.id = new_modpack_id(store, trimmed, core::unix_time_ms());
        modpack.name = trimmed;
        modpack.base = ModpackBase::custom;
        modpack.loader = loaders::parse_mod_loader(loader);
        modpack.icon_url = accepted_icon_url(icon_url);
        store.modpacks.push_back(modpack);
        return modpack;
    });
}

Result<Modpack> clone_modpack(core::AppHandle& app, std::string_view id) {
    return change_store(app, [&](ModsStore& store) -> Result<Modpack> {
        auto source = edit_detail::find_modpack(store, id);
        if (!source) return fail(source.error());
        Modpack copy;
        // The order matters: the id is built from the new name, and the target folder below from
        // the new id.
        copy.name = next_free_numbered_name(store, (*source)->name);
        copy.id = new_modpack_id(store, copy.name, core::unix_time_ms());
        copy.mods = (*source)->mods;
        auto from = modpack_local_mods_dir(app, (*source)->id);
        if (!from) return fail(from.error());
        auto to = modpack_local_mods_dir(app, copy.id);
        if (!to) return fail(to.error());
        // Runs before the clone is added, so the entries that reach the store already carry their
        // final file names and slugs.
        edit_detail::copy_local_jars(copy.mods, *from, *to);
        // A clone is custom even when its source is a default modpack, so it can be deleted later.
        copy.base = ModpackBase::custom;
        copy.performance_enabled = (*source)->performance_enabled;
        copy.dependency_overrides = (*source)->dependency_overrides;
        copy.loader = (*source)->loader;
        copy.icon_url = (*source)->icon_url;
        // Adding can move the vector's elements, so the source pointer must not be used after
        // this.
        store.modpacks.push_back(copy);
        return copy;
    });
}

Result<void> delete_modpack(core::AppHandle& app, std::string_view id) {
    return change_store(app, [&](ModsStore& store) -> Result<void> {
        auto modpack = edit_detail::find_modpack(store, id);
        if (!modpack) return fail(modpack.error());
        if ((*modpack)->base != ModpackBase::custom) return fail(std::string(edit_detail::default_not_deletable));
        // Erasing shifts the elements, so the pointer found above is no longer valid from here on.
        std::erase_if(store.modpacks, [&](const Modpack& m) { return m.id == id; });
        if (store.active_modpack_id == id) {
            const auto selected = settings::load_settings(app).selected_version;
            // Chosen after the erase, so the deleted modpack cannot be picked again. The explicit
            // selection flag keeps its value.
            store.active_modpack_id = find_auto_default_modpack(store, selected.value_or(""));
        }
        return {};
    });
}

Result<void> set_active_modpack(core::AppHandle& app, std::string_view id) {
    return change_store(app, [&](ModsStore& store) -> Result<void> {
        if (auto modpack = edit_detail::find_modpack(store, id); !modpack) return fail(modpack.error());
        store.active_modpack_id = id;
        // Set even when this modpack was already the active one.
        store.modpack_explicitly_selected = true;
        return {};
    });
}

Result<void> set_modpack_performance(core::AppHandle& app, std::string_view modpack_id, bool enabled) {
    return change_store(app, [&](ModsStore& store) -> Result<void> {
        auto modpack = edit_detail::find_modpack(store, modpack_id);
        if (!modpack) return fail(modpack.error());
        (*modpack)->performance_enabled = enabled;
        return {};
    });
}

Result<void> add_mod_to_modpack(core::AppHandle& app, std::string_view modpack_id, ModEntry entry) {
    return change_store(app, [&](ModsStore& store) -> Result<void> {
        auto modpack = edit_detail::find_modpack(store, modpack_id);
        if (!modpack) return fail(modpack.error());
        // A slug that is already present counts as success and leaves the existing entry
        // unchanged.
        if (!edit_detail::has_slug((*modpack)->mods, entry.slug)) (*modpack)->mods.push_back(std::move(entry));
        return {};
    });
}

Result<std::uint32_t> add_mods_to_modpack(core::AppHandle& app, std::string_view modpack_id,
                                          const std::vector<ModEntry>& entries) {
    return change_store(app, [&](ModsStore& store) -> Result<std::uint32_t> {
        auto modpack = edit_detail::find_modpack(store, modpack_id);
        if (!modpack) return fail(modpack.error());
        std::uint32_t count = 0;
        for (const ModEntry& entry : entries) {
            // The test runs against the growing list, so repeats within one batch are caught too:
            // adding a, a and b to a modpack that has b adds one entry and answers 1. Entries with
            // a local jar are passed over without an error.
            if (entry.local_file || edit_detail::has_slug((*modpack)->mods, entry.slug)) continue;
            (*modpack)->mods.push_back(entry);
            ++count;
        }
        return count;
    });
}

Result<void> remove_mod_from_modpack(core::AppHandle& app, std::string_view modpack_id, std::string_view slug) {
    // Copies that outlive the edit, because the file deletion below needs the modpack and the
    // entry after the callback's pointers into the store are gone.
    Modpack kept;
    std::optional<ModEntry> removed;
    auto saved = change_store(app, [&](ModsStore& store) -> Result<void> {
        auto modpack = edit_detail::find_modpack(store, modpack_id);
        if (!modpack) return fail(modpack.error());
        kept = **modpack;
        // An unknown slug is no failure here: nothing is recorded or erased, and the file deletion
        // is skipped.
        if (auto first = edit_detail::find_mod(**modpack, slug)) removed = **first;
        std::erase_if((*modpack)->mods, [&](const ModEntry& entry) { return entry.slug == slug; });
        return {};
    });
    if (!saved) return saved;
    // Files go only once the store no longer names them.
    if (removed && removed->local_file && core::is_safe_file_name(*removed->local_file)) {
        // When this folder cannot be resolved, only this deletion is skipped; the installed copies
        // are still looked for. File errors do not change the answer, as the entry has already
        // left the store.
        if (auto folder = modpack_local_mods_dir(app, kept.id)) {
            std::error_code ec;
            fs::remove(*folder / *removed->local_file, ec);
        }
        edit_detail::delete_installed_copies(app, kept, *removed->local_file);
    }
    return {};
}

Result<void> set_mod_enabled(core::AppHandle& app, std::string_view modpack_id, std::string_view slug, bool enabled) {
    return change_store(app, [&](ModsStore& store) -> Result<void> {
        auto modpack = edit_detail::find_modpack(store, modpack_id);
        if (!modpack) return fail(modpack.error());
        auto mod = edit_detail::find_mod(**modpack, slug);
        // Unlike removal, changing a mod that is not in the list is an error.
        if (!mod) return fail(mod.error());
        (*mod)->enabled = enabled;
        return {};
    });
}

Result<void> set_mod_version(core::AppHandle& app, std::string_view modpack_id, std::string_view slug,
                             std::optional<std::string> version_id) {
    return change_store(app, [&](ModsStore& store) -> Result<void> {
        auto modpack = edit_detail::find_modpack(store, modpack_id);
        if (!modpack) return fail(modpack.error());
        auto mod = edit_detail::find_mod(**modpack, slug);
        if (!mod) return fail(mod.error());
        (*mod)->version_id = std::move(version_id);
        return {};
    });
}

Result<void> set_dependency_override(core::AppHandle& app, std::string_view modpack_id, std::string_view project_key,
                                     std::string version_id) {
    return change_store(app, [&](ModsStore& store) -> Result<void> {
        auto modpack = edit_detail::find_modpack(store, modpack_id);
        if (!modpack) return fail(modpack.error());
        (*modpack)->dependency_overrides[std::string(project_key)] = std::move(version_id);
        return {};
    });
}

Result<void> clear_dependency_override(core::AppHandle& app, std::string_view modpack_id,
                                       std::string_view project_key) {
    return change_store(app, [&](ModsStore& store) -> Result<void> {
        auto modpack = edit_detail::find_modpack(store, modpack_id);
        if (!modpack) return fail(modpack.error());
        (*modpack)->dependency_overrides.erase(std::string(project_key));
        return {};
    });
}

}  // namespace ruvo::mods
