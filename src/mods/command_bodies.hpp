/*
 * Binds each command name to the function that does the work, as one compile-time tuple. Most
 * entries wrap that function in a lambda that owns the decoded arguments for the length of the
 * call, then hands them on by reference, by view or by move; the last few name the function
 * directly. Work that may take long, such as deleting folders, writing large bodies or hashing
 * files, is bound through blocking_command_body instead of command_body. Apart from list_modpacks,
 * which is called under the store lock, the bodies add no logic of their own.
 */
#pragma once
// The mods subsystem's bodies of front-end commands (see core/command_body.hpp).

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/command_body.hpp"
#include "core/raw_request.hpp"
#include "mods/local_mod_commands.hpp"
#include "mods/local_mod_import.hpp"
#include "mods/mod_blacklist_fetch.hpp"
#include "mods/mod_file_check.hpp"
#include "mods/mod_file_install.hpp"
#include "mods/modpack_archive_fetch.hpp"
#include "mods/modpack_cache.hpp"
#include "mods/modpack_commands.hpp"
#include "mods/modpack_folders.hpp"
#include "mods/mods_store.hpp"
#include "mods/ruvoui_install.hpp"
#include "mods/ruvoui_manifest.hpp"
#include "mods/shared_modpack_import.hpp"

namespace ruvo::mods {

// A tuple rather than an array, because the entries wrap functions with different signatures. The
// unary plus turns each lambda into a plain function pointer, the same kind of argument as
// &install_mod_files further down; a lambda with a capture would no longer compile here. Text
// parameters are std::string even where the function takes a std::string_view, so the text stays
// alive until the call returns.
inline constexpr auto command_bodies = std::tuple{
    core::command_body("list_modpacks",
                       +[](core::AppHandle& app) {
                           // The load may migrate and write the store.
                           std::lock_guard lock(MODS_STORE_LOCK);
                           // The guard is released only after the result has been built, so a
                           // migration and its write are finished before another holder of the
                           // lock goes on.
                           return list_modpacks(app);
                       }),
    core::command_body("sync_implicit_default_modpack",
                       +[](core::AppHandle& app, std::string mc_version) {
                           // mc_version belongs to this body and lives until the call has
                           // returned, so passing it without a move is enough.
                           return sync_implicit_default_modpack(app, mc_version);
                       }),
    core::command_body("create_modpack",
                       +[](core::AppHandle& app, std::string name, std::optional<std::string> loader,
                           std::optional<std::string> icon_url) {
                           // The optionals are the body's own copies, so they can be moved on; one
                           // that was not given arrives as an empty optional, which stays distinct
                           // from an empty string.
                           return create_modpack(app, name, std::move(loader), std::move(icon_url));
                       }),
    core::command_body("clone_modpack", +[](core::AppHandle& app, std::string id) { return clone_modpack(app, id); }),
    core::command_body("delete_modpack", +[](core::AppHandle& app, std::string id) { return delete_modpack(app, id); }),
    core::command_body("set_active_modpack",
                       +[](core::AppHandle& app, std::string id) { return set_active_modpack(app, id); }),
    core::command_body("set_modpack_performance",
                       +[](core::AppHandle& app, std::string modpack_id, bool enabled) {
                           return set_modpack_performance(app, modpack_id, enabled);
                       }),
    core::command_body("add_mod_to_modpack",
                       +[](core::AppHandle& app, std::string modpack_id, ModEntry entry) {
                           return add_mod_to_modpack(app, modpack_id, std::move(entry));
                       }),
    core::command_body("add_mods_to_modpack",
                       +[](core::AppHandle& app, std::string modpack_id, std::vector<ModEntry> entries) {
                           // The whole list goes over in a single call, so adding several mods
                           // does not need one add_mod_to_modpack command per entry.
                           return add_mods_to_modpack(app, modpack_id, entries);
                       }),
    core::command_body("remove_mod_from_modpack",
                       +[](core::AppHandle& app, std::string modpack_id, std::string slug) {
                           return remove_mod_from_modpack(app, modpack_id, slug);
                       }),
    core::command_body("set_mod_enabled",
                       +[](core::AppHandle& app, std::string modpack_id, std::string slug, bool enabled) {
                           return set_mod_enabled(app, modpack_id, slug, enabled);
                       }),
    core::command_body("set_mod_version",
                       +[](core::AppHandle& app, std::string modpack_id, std::string slug,
                           std::optional<std::string> version_id) {
                           // version_id is optional here, so "no version" can be passed on as
                           // such, without a special text standing for it.
                           return set_mod_version(app, modpack_id, slug, std::move(version_id));
                       }),
    core::command_body("set_dependency_override",
                       +[](core::AppHandle& app, std::string modpack_id, std::string project_key,
                           std::string version_id) {
                           return set_dependency_override(app, modpack_id, project_key, std::move(version_id));
                       }),
    core::command_body("clear_dependency_override",
                       +[](core::AppHandle& app, std::string modpack_id, std::string project_key) {
                           // Clearing needs a command of its own because set_dependency_override
                           // requires a version_id, unlike set_mod_version with its optional one.
                           return clear_dependency_override(app, modpack_id, project_key);
                       }),
    core::command_body("get_modpack_folder",
                       +[](Modpack modpack, std::string mc_version) { return get_modpack_folder(modpack, mc_version); }),
    core::command_body("import_shared_modpack",
                       +[](core::AppHandle& app, std::string name, SharedModpackPayload payload) {
                           return import_shared_modpack(app, name, payload);
                       }),
    core::command_body("stage_local_mod_for_clipboard",
                       +[](core::AppHandle& app, std::string modpack_id, std::string local_filename) {
                           // The answer is an entry whose slug starts with "local:staged:"; its
                           // staged file name, not the original one, is what
                           // adopt_staged_local_mod expects later.
                           return stage_local_mod_for_clipboard(app, modpack_id, local_filename);
                       }),
    core::command_body("adopt_staged_local_mod",
                       +[](core::AppHandle& app, std::string target_modpack_id, std::string staged_filename) {
                           // Must follow a stage_local_mod_for_clipboard call, whose copy it
                           // consumes: once that copy is removed, a second call with the same name
                           // fails as not found.
                           return adopt_staged_local_mod(app, target_modpack_id, staged_filename);
                       }),
    core::command_body("copy_local_mod_to_modpack",
                       +[](core::AppHandle& app, std::string source_modpack_id, std::string target_modpack_id,
                           std::string local_filename) {
                           // Source and target may be the same modpack: "a.jar" is then copied
                           // beside itself as "a (2).jar", as the target name is claimed afresh.
                           return copy_local_mod_to_modpack(app, source_modpack_id, target_modpack_id,
                                                            local_filename);
                       }),
    // Deletes whole cache folders.
    core::blocking_command_body("clear_modpack_cache",
                                +[](core::AppHandle& app, Modpack modpack, std::string mc_version) {
                                    return clear_modpack_cache(app, modpack, std::move(mc_version));
                                }),
    // Up to 1 GiB written, then a wait for the main thread.
    core::blocking_command_body("import_local_mod_bytes",
                                +[](core::AppHandle& app, core::RawRequest request) {
                                    // Moved on, not copied, since the request may carry a body of
                                    // up to 1 GiB.
                                    return import_local_mod_bytes(app, std::move(request));
                                }),
    core::blocking_command_body("sync_local_mods",
                                +[](core::AppHandle& app, std::string modpack_id, std::string folder,
                                    std::vector<std::string> filenames) {
                                    // Success does not mean that every name was copied: unsafe
                                    // names, missing jars and failed single copies are passed over
                                    // without an error.
                                    return sync_local_mods(app, modpack_id, folder, filenames);
                                }),
    core::blocking_command_body("filter_non_fabric_local_mods",
                                +[](core::AppHandle& app, std::string modpack_id, std::vector<std::string> filenames) {
                                    // A name that is unsafe or has no file is left out of the
                                    // answer, so a missing name does not by itself mean a Fabric
                                    // mod.
                                    return filter_non_fabric_local_mods(app, modpack_id, filenames);
                                }),
    core::command_body("install_mod_files", &install_mod_files),
    // Hashes every listed file.
    core::blocking_command_body("verify_mod_files", &verify_mod_files),
    core::command_body("ensure_ruvoui_external", &ensure_ruvoui_external),
    core::command_body("inspect_modpack_archive", &inspect_modpack_archive),
    core::command_body("fetch_mod_blacklist", &fetch_mod_blacklist),
    core::command_body("fetch_ruvoui_manifest", &fetch_ruvoui_manifest),
};

}  // namespace ruvo::mods
