/*
 * Each command becomes a constant row that the compiler builds in full, so reading the table needs
 * no start-up step, allocation or lock. The small functions in `arg` make one ArgSpec each,
 * ArgList copies the specs of a row into its own fixed array, and the rows form one array whose
 * extent gives command_count. A command is identified elsewhere by its position in that array:
 * find_command returns it at run time, and row_index computes the same number with a plain scan.
 * command_names.cpp checks the row counts, name lengths and uniqueness at compile time, so an edit
 * here usually needs a matching edit there.
 */
#pragma once
// The command table: every command the front end may call, with where it runs, the arguments
// it reads in order and the subsystem that owns its body. It is the one list of names; the
// bodies are bound to it by name (commands/bound_bodies.hpp), and a row without a body reads
// its arguments as listed and answers that this version does not have it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace ruvo::commands {

// Every row carries exactly one of these values, and command_names.cpp asserts how many rows have
// each: 6, 80 and 120, together 206. Moving a row from calling_thread to task therefore also means
// changing those two numbers to 79 and 121, or the build stops.
enum class RunsOn : std::uint8_t {
    dispatcher,      // answered inside dispatch_command, on the calling thread
    calling_thread,  // run to completion on the thread that delivered the call
    task,            // run as a task of its own on the runtime
};

// The subsystem whose body a row runs.
enum class Owner : std::uint8_t {
    // The owner is set row by row and can't be derived from the command's name or from the section
    // a row stands in. local_hosting_start belongs to app_core, for example, and
    // local_server_import_decide stands among the world commands but belongs to hosting.
    update, app_core, settings, accounts, versions, launch, loaders, mods, crash, skins,
    resource_packs, shaders, server_state, server_process, server_software, server_worlds,
    server_extensions, server_admin, hosting, relay, social, media,
};

// The order of the two groups matters, because ArgSpec::injected() compares against `app`. A new
// keyed kind has to go before `app`; placed after it, the kind would count as injected. `text` has
// the value zero, which makes it the kind of a default-built ArgSpec.
enum class ArgKind : std::uint8_t {
    // keyed: read from the payload by the argument's key
    text, opt_text, boolean, opt_boolean, u8, u16, u32, u64, i32, i64, opt_u16, opt_u64,
    // Optional forms exist for text_list and record but not for json_list, text_map or
    // record_list, so an argument of those three kinds is reported as required by optional().
    text_list, opt_text_list, json_list, text_map, record, opt_record, record_list,
    // injected: taken from the call, never from the payload
    app, window, state, raw_request,
};

// An aggregate filled by position: kind, key, type, page_path. The helpers in `arg` rely on this
// member order, so a new member belongs at the end with a default value, which leaves their braces
// valid. The defaults also let ArgList create its unused slots.
struct ArgSpec {
    // The empty braces give the zero value, ArgKind::text. An unused ArgList slot thus looks like
    // a text argument with an empty key, and only the list's size tells it apart from a real one.
    ArgKind kind{};
    // A view that owns nothing. The rows pass string literals, which live as long as the program;
    // text built at run time would have to outlive the spec.
    std::string_view key;   // the camelCase key; empty for injected arguments
    // Which meaning applies depends on `kind`, so read it only after checking that. It stays empty
    // for scalars, texts, text lists, json lists, text maps, `app` and `window`.
    std::string_view type;  // a record's or a state's type name; the headers of a raw request
    // A text or text list naming a place on disk that the page chose: only absolute paths are
    // taken, so that no body ever resolves one against the launcher's working folder.
    bool page_path = false;

    // A single comparison on the enumerator's value: record_list, the last keyed kind, gives
    // false, while app, window, state and raw_request give true.
    constexpr bool injected() const { return kind >= ArgKind::app; }
    // Decided by kind alone, so a path argument follows the text kind it is built on. Injected
    // kinds fall to the default and give false. That default also keeps the compiler from pointing
    // out a forgotten enumerator: a new optional kind needs its own case here, or it will be
    // reported as required.
    constexpr bool optional() const {
        switch (kind) {
        case ArgKind::opt_text:
        case ArgKind::opt_boolean:
        case ArgKind::opt_u16:
        case ArgKind::opt_u64:
        case ArgKind::opt_text_list:
        case ArgKind::opt_record: return true;
        default: return false;
        }
    }
};

// push_mod_notification fills all ten places, from "kind" to "payload". A row with an eleventh
// argument would index past the array while the constant table is being evaluated, which is a
// compile error; raise this number first. Every row stores this many slots whatever it uses, so
// raising it enlarges the whole table.
inline constexpr std::size_t max_command_args = 10;

// A list with fixed capacity and inline storage. The rows are constexpr objects, which can't keep
// heap memory, so a std::vector would not work here, and a stored std::initializer_list would
// refer to an array that may be gone by the time the row is read.
class ArgList {
public:
    // Chosen for rows that end in `{}`: empty braces pick the default constructor over the
    // initializer-list one, giving size 0 with ten default slots behind it.
    constexpr ArgList() = default;
    // Left non-explicit so that a row can write its arguments as a plain braced list; even one
    // element, as in `{app()}`, selects this constructor. The list must hold at most
    // max_command_args specs. Nothing tests that at run time: the limit is enforced by evaluating
    // the rows at compile time.
    constexpr ArgList(std::initializer_list<ArgSpec> args) : size_(args.size()) {
        std::size_t i = 0;
        // Copies in written order, which is the order the arguments are read in. For `{app(),
        // text("id")}` slot 0 becomes the app and slot 1 the text "id", while slots 2 to 9 keep
        // their defaults.
        for (const ArgSpec& arg : args) items_[i++] = arg;
    }
    // Counts injected and keyed arguments together: `{app(), text("id")}` has size 2, although
    // only one of the two comes from the payload. Use ArgSpec::injected() to separate them.
    constexpr std::size_t size() const { return size_; }
    // The caller keeps `i` below size(). An index from size() up to 9 would still return a spec,
    // but a default one that reads as a text argument without a key.
    constexpr const ArgSpec& operator[](std::size_t i) const { return items_[i]; }
    constexpr const ArgSpec* begin() const { return items_.data(); }
    // Stops after the filled slots and not at the array's capacity, so a range-for over a row's
    // arguments never meets the default ones. For an empty list it equals begin() and the loop
    // body does not run.
    constexpr const ArgSpec* end() const { return items_.data() + size_; }

private:
    std::array<ArgSpec, max_command_args> items_{};
    std::size_t size_ = 0;
};

// Also an aggregate, written as name, place to run, owner, arguments. RunsOn and Owner are
// separate scoped enums, so swapping the two in a row does not compile.
struct CommandRow {
    // Has to be unique in the table and 10 to 34 bytes long; command_names.cpp asserts both.
    // Matching is exact and case-sensitive, and the bodies are bound through the same spelling, so
    // a rename has to be made in both places.
    std::string_view name;
    RunsOn runs_on;
    Owner owner;
    // Holds its specs by value, so copying a row copies all ten slots; pass rows by reference.
    ArgList args;
};

// The words the rows are written in.
namespace arg {
// The empty braces leave `type` empty, and page_path, which is not mentioned, takes its default of
// false. The other helpers for plain keyed values follow the same pattern and differ only in the
// kind.
constexpr ArgSpec text(std::string_view key) { return {ArgKind::text, key, {}}; }
constexpr ArgSpec opt_text(std::string_view key) { return {ArgKind::opt_text, key, {}}; }
constexpr ArgSpec boolean(std::string_view key) { return {ArgKind::boolean, key, {}}; }
constexpr ArgSpec opt_boolean(std::string_view key) { return {ArgKind::opt_boolean, key, {}}; }
// The kind records the width, and the spec carries no narrower range. A limit tighter than the
// type, for instance on the "level" of local_server_player, has no place in the table.
constexpr ArgSpec u8(std::string_view key) { return {ArgKind::u8, key, {}}; }
constexpr ArgSpec u16(std::string_view key) { return {ArgKind::u16, key, {}}; }
constexpr ArgSpec u32(std::string_view key) { return {ArgKind::u32, key, {}}; }
constexpr ArgSpec u64(std::string_view key) { return {ArgKind::u64, key, {}}; }
constexpr ArgSpec i32(std::string_view key) { return {ArgKind::i32, key, {}}; }
// Integer kinds are chosen per row and not per key: "modId" is i64 in client_datapack_install_cf
// but u64 in local_server_extension_install_cf. Check the row concerned before relying on a key's
// type.
constexpr ArgSpec i64(std::string_view key) { return {ArgKind::i64, key, {}}; }
constexpr ArgSpec opt_u16(std::string_view key) { return {ArgKind::opt_u16, key, {}}; }
constexpr ArgSpec opt_u64(std::string_view key) { return {ArgKind::opt_u64, key, {}}; }
constexpr ArgSpec text_list(std::string_view key) { return {ArgKind::text_list, key, {}}; }
// The kind stays `text`, so code that switches on the kind handles it like any other text; only
// the page_path flag differs. The flag comes from choosing this helper, and the spelling of the
// key plays no part in it.
constexpr ArgSpec path(std::string_view key) { return {ArgKind::text, key, {}, true}; }
constexpr ArgSpec opt_path(std::string_view key) { return {ArgKind::opt_text, key, {}, true}; }
// One flag stands for the whole list, so the absolute-path rule concerns each entry. The import
// rows for resource packs and shader packs use it for "paths".
constexpr ArgSpec path_list(std::string_view key) { return {ArgKind::text_list, key, {}, true}; }
constexpr ArgSpec opt_text_list(std::string_view key) { return {ArgKind::opt_text_list, key, {}}; }
// Unlike record_list it names no element type, so the row says only that the value is a list of
// JSON values, as with the "messages" of set_chat_history.
constexpr ArgSpec json_list(std::string_view key) { return {ArgKind::json_list, key, {}}; }
constexpr ArgSpec text_map(std::string_view key) { return {ArgKind::text_map, key, {}}; }
// The type is given as a string and not as a C++ type, so a misspelt name still compiles in this
// header. Key and type are independent: "Settings" is the type of both "settings" in save_settings
// and "settingsOverride" in get_java_runtime_info.
constexpr ArgSpec record(std::string_view key, std::string_view type) { return {ArgKind::record, key, type}; }
constexpr ArgSpec opt_record(std::string_view key, std::string_view type) {
    return {ArgKind::opt_record, key, type};
}
// `type` names one element and not the list: add_mods_to_modpack reads "modEntries" as a list of
// "ModEntry", the same type that add_mod_to_modpack takes singly through record().
constexpr ArgSpec record_list(std::string_view key, std::string_view type) {
    return {ArgKind::record_list, key, type};
}
constexpr ArgSpec app() { return {ArgKind::app, {}, {}}; }
constexpr ArgSpec window() { return {ArgKind::window, {}, {}}; }
// The type name is the only thing that tells one state from another, since there is no key. Their
// order varies between rows: local_hosting_start lists LocalHostingState before LocalServerState,
// while local_server_start has them the other way round.
constexpr ArgSpec state(std::string_view type) { return {ArgKind::state, {}, type}; }
// The header names travel in `type`, joined into one string when there are several, as in
// "x-file-name, x-modpack-id". The rows that use this kind combine it with nothing but app(); none
// of them also has a keyed argument.
constexpr ArgSpec raw_request(std::string_view headers) { return {ArgKind::raw_request, {}, headers}; }
}  // namespace arg

namespace table_rows {
using namespace arg;
using enum RunsOn;
using enum Owner;

// The position of a row is its identity, and the sections are for readers only. Inserting a row
// shifts the number of every later one, so a row number is good within one build and should not be
// stored. A new row also changes the asserted total and one of the RunsOn counts in
// command_names.cpp. The using lines above sit in table_rows, which keeps short names such as
// `task`, `text` and `mods` out of ruvo::commands.
inline constexpr CommandRow rows[] = {
    // Self-update
    {"fetch_update_manifest", task, update, {boolean("beta")}},
    {"check_for_app_update", task, update, {app(), boolean("beta")}},
    {"install_app_update", task, update, {app(), boolean("beta")}},

    // Answered in the core
    {"cancel_resource_pack_conversions", calling_thread, app_core, {}},
    {"clear_crash_fix_undo_history", calling_thread, app_core, {}},
    {"clear_discord_activity", calling_thread, app_core, {}},
    {"dev_simulate_login_rate_limit", calling_thread, app_core, {u32("count")}},
    {"get_guest_join_endpoint", calling_thread, app_core, {}},
    {"get_minecraft_running", calling_thread, app_core, {}},
    {"get_ruvoui_connected", calling_thread, app_core, {}},
    {"get_system_info", calling_thread, app_core, {}},
    {"local_hosting_start", calling_thread, app_core,
     {app(), state("LocalHostingState"), state("LocalServerState")}},
    {"local_hosting_stop", calling_thread, app_core, {app(), state("LocalHostingState")}},
    {"set_discord_presence_hidden", calling_thread, app_core, {boolean("hidden")}},
    {"set_window_memory_mode", calling_thread, app_core, {window(), boolean("low")}},
    {"toggle_devtools", calling_thread, app_core, {window()}},

    // Settings and game instances
    {"get_settings", dispatcher, settings, {app()}},
    {"save_settings", calling_thread, settings, {app(), record("settings", "Settings")}},
    {"add_game_instance", calling_thread, settings, {app(), text("name"), text("path")}},
    {"get_game_instances", calling_thread, settings, {app()}},
    {"remove_game_instance", calling_thread, settings, {app(), text("id")}},
    {"rename_game_instance", calling_thread, settings, {app(), text("id"), text("name")}},
    {"set_active_game_instance", calling_thread, settings, {app(), text("id")}},
    {"set_app_icon", calling_thread, settings, {app(), text("variant")}},
    {"graphics_backend_state", calling_thread, settings, {text("versionId")}},
    {"set_graphics_backend", calling_thread, settings, {text("versionId"), text("backend")}},
    {"extract_background_accent", task, settings, {text("path")}},
    {"extract_default_video_accent", task, settings, {app(), text("filename")}},

    // Accounts and sign-in
    {"cancel_microsoft_login", calling_thread, accounts, {app(), state("OAuthState")}},
    {"dev_test_minecraft_refresh", task, accounts, {app()}},
    {"list_accounts", task, accounts, {app()}},
    {"poll_microsoft_login", task, accounts, {app(), state("OAuthState")}},
    {"remove_account", dispatcher, accounts, {app(), text("id")}},
    {"resume_microsoft_login", task, accounts, {app()}},
    {"set_active_account", calling_thread, accounts, {app(), text("id")}},
    {"start_microsoft_login", task, accounts, {app(), state("OAuthState")}},

    // Versions, downloads and Java
    {"clear_launch_caches", task, versions, {app(), opt_text("versionId")}},
    {"clear_natives_cache", task, versions, {app(), text("versionId")}},
    {"fetch_minecraft_version_catalog", task, versions, {}},
    {"fetch_version_tile_image", task, versions, {text("url")}},
    {"get_java_runtime_info", task, versions,
     {app(), opt_text("versionId"), opt_record("settingsOverride", "Settings")}},
    {"reinstall_version", task, versions, {app(), text("versionId"), boolean("clearShaderCaches")}},

    // Game launch
    {"begin_launch_preparation", dispatcher, launch, {}},
    {"cancel_launch_preparation", task, launch, {}},
    {"clear_runtime_launch_logs", calling_thread, launch, {}},
    {"get_runtime_launch_logs", calling_thread, launch, {}},
    {"get_version_jvm_args_preview", task, launch, {app(), text("versionId")}},
    {"kill_minecraft", calling_thread, launch, {app()}},
    {"launch_minecraft", task, launch,
     {app(), text("accountId"), text("versionId"), opt_text("modsDir"), opt_text("modLoader"),
      opt_u64("preparationGeneration")}},

    // Mod loaders
    {"check_fabric_available", task, loaders, {text("mcVersion")}},
    {"check_loader_available", task, loaders, {text("loader"), text("mcVersion")}},

    // Mods and modpacks
    {"add_mod_to_modpack", calling_thread, mods,
     {app(), text("modpackId"), record("modEntry", "ModEntry")}},
    {"add_mods_to_modpack", calling_thread, mods,
     {app(), text("modpackId"), record_list("modEntries", "ModEntry")}},
    {"adopt_staged_local_mod", calling_thread, mods,
     {app(), text("targetModpackId"), text("stagedFilename")}},
    {"clear_dependency_override", calling_thread, mods, {app(), text("modpackId"), text("projectKey")}},
    {"clear_modpack_cache", task, mods, {app(), record("modpack", "Modpack"), text("mcVersion")}},
    {"clone_modpack", calling_thread, mods, {app(), text("id")}},
    {"copy_local_mod_to_modpack", calling_thread, mods,
     {app(), text("sourceModpackId"), text("targetModpackId"), text("localFilename")}},
    {"create_modpack", calling_thread, mods,
     {app(), text("name"), opt_text("loader"), opt_text("iconUrl")}},
    {"delete_modpack", calling_thread, mods, {app(), text("id")}},
    {"ensure_ruvoui_external", task, mods,
     {app(), text("folder"), record("spec", "RuvoUiExternalSpec"), opt_u64("preparationGeneration")}},
    {"fetch_mod_blacklist", task, mods, {app()}},
    {"fetch_ruvoui_manifest", task, mods, {opt_text("url")}},
    {"filter_non_fabric_local_mods", task, mods, {app(), text("modpackId"), text_list("filenames")}},
    {"get_modpack_folder", calling_thread, mods, {record("modpack", "Modpack"), text("mcVersion")}},
    {"import_local_mod_bytes", task, mods, {app(), raw_request("x-file-name, x-modpack-id")}},
    {"import_shared_modpack", calling_thread, mods,
     {app(), text("name"), record("modpack", "SharedModpackPayload")}},
    {"inspect_modpack_archive", task, mods, {app(), text("url")}},
    {"install_mod_files", task, mods,
     {app(), text("folder"), record_list("files", "ModFileSpec"), opt_text_list("keep"),
      opt_boolean("preserveRuvoui"), opt_u64("preparationGeneration")}},
    {"list_modpacks", calling_thread, mods, {app()}},
    {"remove_mod_from_modpack", calling_thread, mods, {app(), text("modpackId"), text("slug")}},
    {"set_active_modpack", calling_thread, mods, {app(), text("id")}},
    {"set_dependency_override", calling_thread, mods,
     {app(), text("modpackId"), text("projectKey"), text("versionId")}},
    {"set_mod_enabled", calling_thread, mods, {app(), text("modpackId"), text("slug"), boolean("enabled")}},
    {"set_mod_version", calling_thread, mods,
     {app(), text("modpackId"), text("slug"), opt_text("versionId")}},
    {"set_modpack_performance", calling_thread, mods, {app(), text("modpackId"), boolean("enabled")}},
    {"stage_local_mod_for_clipboard", calling_thread, mods,
     {app(), text("modpackId"), text("localFilename")}},
    {"sync_implicit_default_modpack", calling_thread, mods, {app(), text("mcVersion")}},
    {"sync_local_mods", task, mods, {app(), text("modpackId"), text("folder"), text_list("filenames")}},
    {"verify_mod_files", task, mods,
     {text("folder"), record_list("files", "ModFileSpec"), opt_text_list("keep")}},

    // Crash analysis and fixes
    {"analyze_crash_logs", task, crash, {app(), text("error"), text_list("logs")}},
    {"analyze_crash_logs_qiv", task, crash, {app(), text("error"), text_list("logs")}},
    {"execute_crash_fix_commands", task, crash, {app(), record_list("commands", "CrashFixCommand")}},
    {"get_crash_fix_undo_info", calling_thread, crash, {}},
    {"undo_crash_fix", calling_thread, crash, {app(), text("undoId")}},

    // Skins and capes
    {"apply_cape", task, skins, {app(), opt_text("capeId")}},
    {"apply_skin", task, skins,
     {app(), text("url"), text("variant"), opt_text("sourceUsername"), opt_text("sourceUuid")}},
    {"export_created_skin", task, skins, {path("path"), text("dataBase64")}},
    {"get_skin_editor_state", task, skins, {app()}},
    {"get_skin_head", task, skins, {app(), text("id")}},
    {"remove_saved_skin", task, skins, {app(), text("skinId")}},
    {"rename_saved_skin", task, skins, {app(), text("skinId"), text("newLabel")}},
    {"save_created_skin", task, skins, {app(), text("dataBase64"), text("variant"), text("label")}},
    {"save_skin_only", task, skins,
     {app(), text("url"), text("variant"), opt_text("sourceUsername"), opt_text("sourceUuid")}},
    {"search_player", task, skins, {text("username")}},
    {"upload_skin", task, skins, {app(), text("dataBase64"), text("variant"), text("label")}},

    // Resource packs
    {"clone_resource_pack_set", task, resource_packs, {text("id"), text("mcVersion")}},
    {"convert_resource_pack", task, resource_packs, {app(), text("packName"), text("mcVersion")}},
    {"create_resource_pack_set", task, resource_packs, {text("name"), text("mcVersion")}},
    {"delete_resource_pack_copy", task, resource_packs, {text("packName"), text("mcVersion")}},
    {"delete_resource_pack_set", task, resource_packs, {text("id"), text("mcVersion")}},
    {"download_resource_pack", task, resource_packs, {text("url"), text("fileName"), text("mcVersion")}},
    {"ensure_resource_pack_conversions", task, resource_packs, {app(), text("mcVersion")}},
    {"export_resource_pack", task, resource_packs,
     {text("packName"), opt_text("mcVersion"), path("destPath")}},
    {"import_resource_pack_bytes", task, resource_packs, {raw_request("x-file-name, x-mc-version")}},
    {"import_resource_packs", task, resource_packs, {path_list("paths"), text("mcVersion")}},
    {"list_resource_packs", task, resource_packs, {text("mcVersion")}},
    {"remove_resource_pack_from_set", task, resource_packs,
     {text("setId"), text("packName"), text("mcVersion")}},
    {"set_active_resource_pack_set", task, resource_packs, {text("id"), text("mcVersion")}},
    {"set_resource_pack_enabled", task, resource_packs,
     {text("name"), boolean("enabled"), text("mcVersion")}},

    // Shader packs and datapacks
    {"clear_active_shader", task, shaders, {}},
    {"client_datapack_install", task, shaders,
     {text("world"), text("projectId"), text("mcVersion"), opt_text("versionId")}},
    {"client_datapack_install_cf", task, shaders,
     {text("world"), i64("modId"), i64("fileId"), text("url"), opt_text("sha1")}},
    {"client_datapack_remove", task, shaders, {text("world"), text("filename")}},
    {"client_datapack_search", task, shaders, {text("query"), u32("offset"), text("mcVersion")}},
    {"client_datapack_updates", task, shaders, {text("world"), text("mcVersion")}},
    {"client_worlds", task, shaders, {}},
    {"delete_shader_pack", task, shaders, {text("name")}},
    {"download_shader_pack", task, shaders, {text("url"), text("fileName")}},
    {"export_shader_pack", task, shaders, {text("name"), path("destPath")}},
    {"import_shader_pack_bytes", task, shaders, {raw_request("x-file-name")}},
    {"import_shader_packs", task, shaders, {path_list("paths")}},
    {"list_shader_packs", task, shaders, {}},
    {"set_active_shader", task, shaders, {text("name")}},

    // Local server state and commands
    {"local_server_clear_logs", calling_thread, server_state, {state("LocalServerState")}},
    {"local_server_command", task, server_state, {app(), state("LocalServerState"), text("command")}},
    {"local_server_command_hints", calling_thread, server_state, {app(), text("input")}},
    {"local_server_generate_hints", task, server_state, {app(), state("LocalServerState")}},
    {"local_server_open_overview", task, server_state, {app()}},
    {"local_server_status", calling_thread, server_state, {app(), state("LocalServerState")}},

    // Local server process
    {"local_server_install", task, server_process,
     {app(), state("LocalServerState"), text("name"), text("version"), u16("memoryMb"),
      boolean("eulaAccepted"), opt_boolean("ownerWhitelisted"), opt_boolean("ownerAdmin")}},
    {"local_server_start", task, server_process,
     {app(), state("LocalServerState"), state("LocalHostingState")}},
    {"local_server_stop", task, server_process,
     {app(), state("LocalServerState"), state("LocalHostingState")}},

    // Local server software and versions
    {"local_server_paper_channels", task, server_software, {app()}},
    {"local_server_software", task, server_software,
     {app(), state("LocalServerState"), text("engine"), opt_text("spigotJar"), opt_boolean("allowBeta")}},
    {"local_server_version", task, server_software,
     {app(), state("LocalServerState"), text("version"), opt_text("worldId"), opt_text("spigotJar")}},

    // Local server worlds and backups
    {"local_server_backup", task, server_worlds, {app()}},
    {"local_server_backups", task, server_worlds, {app()}},
    {"local_server_create_world", task, server_worlds,
     {app(), state("LocalServerState"), text("name"), text("seed"), text("worldType"), i32("minY"),
      i32("height")}},
    {"local_server_export_world", task, server_worlds,
     {app(), state("LocalServerState"), text("worldId"), path("destination")}},
    {"local_server_import_decide", task, hosting,
     {app(), state("LocalServerState"), text("requestId"), boolean("approve")}},
    {"local_server_import_world", task, server_worlds,
     {app(), state("LocalServerState"), path("source"), text("name")}},
    {"local_server_restore", task, server_worlds, {app(), text("id")}},
    {"local_server_select_world", task, server_worlds, {app(), state("LocalServerState"), text("worldId")}},
    {"local_server_worlds", task, server_worlds, {app()}},

    // Local server extensions
    {"local_server_extension_change", calling_thread, server_extensions,
     {app(), state("LocalServerState"), text("projectId"), opt_text("world"), text("action")}},
    {"local_server_extension_import", task, server_extensions,
     {app(), state("LocalServerState"), text("kind"), path("source")}},
    {"local_server_extension_install", task, server_extensions,
     {app(), state("LocalServerState"), text("kind"), text("projectId"), opt_text("world")}},
    {"local_server_extension_install_cf", task, server_extensions,
     {app(), state("LocalServerState"), text("kind"), u64("modId"), u64("fileId"), text("url"),
      text("sha1"), text("title"), opt_text("iconUrl")}},
    {"local_server_extension_search", task, server_extensions,
     {app(), text("kind"), text("query"), u32("offset"), opt_text("engine")}},
    {"local_server_extension_updates", task, server_extensions, {app()}},
    {"local_server_extensions", task, server_extensions, {app()}},

    // Local server administration and automation
    {"local_server_admin_status", task, server_admin, {app()}},
    {"local_server_automation_status", calling_thread, server_admin, {state("AutomationState")}},
    {"local_server_plans", calling_thread, server_admin, {app()}},
    {"local_server_player", task, server_admin,
     {app(), state("LocalServerState"), text("list"), text("name"), boolean("add"), u8("level")}},
    {"local_server_player_profile", task, server_admin, {text("name")}},
    {"local_server_save_plans", calling_thread, server_admin,
     {app(), state("LocalServerState"), record("plans", "Plans")}},
    {"local_server_save_settings", task, server_admin,
     {app(), state("LocalServerState"), text_map("properties"), u16("memoryMb"), text("name")}},
    {"local_server_set_rules", task, server_admin, {app(), state("LocalServerState"), text_map("rules")}},

    // Local hosting
    {"local_hosting_address_check", task, hosting, {app(), state("HostingAddressState"), text("name")}},
    {"local_hosting_address_reserve", task, hosting,
     {app(), state("HostingAddressState"), state("LocalHostingState"), text("name")}},
    {"local_hosting_address_sync", task, hosting,
     {app(), state("HostingAddressState"), state("LocalHostingState")}},
    {"local_hosting_import", calling_thread, hosting,
     {app(), state("LocalHostingState"), state("LocalServerState"), text("source")}},
    {"local_hosting_network_check", task, hosting,
     {app(), state("NetworkState"), opt_boolean("resetFailures")}},
    {"local_hosting_network_save", calling_thread, hosting,
     {app(), state("NetworkState"), record("preference", "Preference")}},
    {"local_hosting_network_status", calling_thread, hosting, {app(), state("NetworkState")}},
    {"local_hosting_status", calling_thread, hosting, {app(), state("LocalHostingState")}},
    {"local_server_import_pending", calling_thread, hosting, {}},
    {"prepare_signaling_login", task, hosting, {app(), opt_text("challenge")}},

    // Relay and proxies
    {"get_host_lan_port", calling_thread, relay, {}},
    {"start_guest_tcp_proxy", task, relay, {app()}},
    {"start_host_tcp_proxy", task, relay, {app()}},
    {"stop_guest_tcp_proxy", task, relay, {app()}},
    {"stop_host_tcp_proxy", task, relay, {app()}},

    // In-game link and social state
    {"append_world_invite_log", calling_thread, social,
     {app(), text("level"), text("message"), opt_text("detail")}},
    {"complete_discord_link", calling_thread, social, {app(), text("discordUserId"), text("username")}},
    {"get_discord_status", calling_thread, social, {app()}},
    {"get_voice_state", calling_thread, social, {}},
    {"get_world_invite_last_error_path", dispatcher, social, {app()}},
    {"get_world_invite_log_path", calling_thread, social, {app()}},
    {"push_mod_notification", calling_thread, social,
     {text("kind"), text("message"), opt_text("from"), opt_text("username"), opt_text("worldName"),
      opt_text("joinHost"), opt_u16("joinPort"), opt_boolean("ready"), opt_text("inviteId"),
      opt_text("payload")}},
    {"set_chat_conversations", calling_thread, social, {json_list("conversations")}},
    {"set_chat_history", dispatcher, social, {text("conversationId"), json_list("messages")}},
    {"set_discord_activity", calling_thread, social, {text("details"), opt_text("state")}},
    {"set_friends_cache", calling_thread, social, {record("data", "FriendsListData")}},
    {"set_presence_roster", calling_thread, social, {record("data", "PresenceRoster")}},
    {"set_voice_state", calling_thread, social, {record("state", "VoiceState")}},
    {"start_discord_link", calling_thread, social, {app()}},
    {"unlink_discord", calling_thread, social, {app()}},
    {"write_world_invite_last_error", calling_thread, social,
     {app(), text("stage"), text("error"), text("state")}},

    // Background media
    {"clear_custom_background", calling_thread, media, {app()}},
    {"delete_background", task, media, {app(), text("path")}},
    {"ensure_background_video_poster", task, media, {app(), text("path")}},
    {"ensure_default_video_poster", task, media, {app(), text("filename")}},
    {"import_background_bytes", task, media, {app(), raw_request("x-file-name")}},
    {"import_background_from_path", task, media, {app(), path("sourcePath")}},
    {"list_backgrounds", task, media, {app()}},
    {"list_default_video_download_states", dispatcher, media, {app()}},
    {"list_default_video_previews", calling_thread, media, {app()}},
    {"list_default_videos", calling_thread, media, {app()}},
    {"prioritize_default_video_download", calling_thread, media, {app(), text("filename")}},
    {"rename_background", calling_thread, media, {app(), text("path"), text("name")}},
    {"resolve_default_video_src", task, media, {app(), text("filename"), opt_boolean("prepareProxy")}},
    {"resolve_playback_image_src", task, media, {app(), text("path"), opt_text("kind")}},
    {"resolve_playback_video_src", task, media, {app(), text("path"), opt_boolean("prepareProxy")}},
};

}  // namespace table_rows

inline constexpr const auto& command_table = table_rows::rows;
// Follows from the rows, so it is not edited by hand. It must not pass 256, because the lookup
// index in command_names.cpp keeps row numbers in one byte.
inline constexpr std::size_t command_count = std::size(command_table);

// The row named `name`; command_count when there is none.
constexpr std::size_t row_index(std::string_view name) {
    // A scan from the front that works in constant expressions, suited to resolving names at
    // compile time; find_command does the run-time lookup through its index by length. Since names
    // are unique, the first match is the only one. "get_settings" gives 16: three update rows and
    // thirteen core rows come before it.
    for (std::size_t i = 0; i < command_count; ++i) {
        if (command_table[i].name == name) return i;
    }
    // One past the last row and so not a valid subscript: compare the result with command_count
    // before indexing. find_command reports the same case as an empty optional.
    return command_count;
}

// Met by "apply_cape" and "apply_skin". The value must stay at 8 or more, because find_command
// loads the first and the last eight bytes of a name and screens the length only against these two
// bounds; with a smaller bound those loads could leave the name.
inline constexpr std::size_t shortest_command_name = 10;
// Met by "list_default_video_download_states". It also sizes the length index in
// command_names.cpp, which has 34 + 2 = 36 entries: one for each length from 0 to 34 and a closing
// one. A longer command name fails the assertion there until this is raised.
inline constexpr std::size_t longest_command_name = 34;

}  // namespace ruvo::commands
