/*
 * Gathers the crash context step by step on a coroutine. Settings come first, because the selected
 * version and the Java settings steer the later reads. Java details, the game instance, the JVM
 * block and the active modpack follow, each added to one CrashContext that is returned as far as
 * it got. Without an active modpack it ends there; without a selected version it ends after the
 * modpack's own summary.
 */
#include "crash/analysis/crash_context.hpp"

#include <mutex>

#include "core/http/clients.hpp"
#include "core/names.hpp"
#include "core/product.hpp"
#include "core/runtime_asio.hpp"
#include "core/text/utf8.hpp"
#include "crash/analysis/crash_context_parts.hpp"
#include "launch/basics/launch_arguments.hpp"
#include "mods/modpack_folders.hpp"
#include "mods/mods_store.hpp"
#include "settings/instance_commands.hpp"
#include "settings/instances.hpp"
#include "settings/settings_file.hpp"
#include "settings/system_info.hpp"
#include "versions/java/java_major.hpp"

namespace ruvo::crash {
namespace crash_context_build_detail {

// The version's own major wins but is raised to at least 8, so 7 gives 8 and 21 stays 21. Only
// details without one fall back to a major worked out from the version id.
std::uint32_t required_java_of(const versions::VersionDetails& details) {
    if (details.java_version) return std::max<std::uint32_t>(details.java_version->major_version, 8);
    return versions::required_java_major(details.id);
}

// Any failing step ends the block without a result; nothing is reported.
boost::asio::awaitable<std::optional<JvmBlock>> jvm_block(core::AppHandle& app, const settings::Settings& settings,
                                                          std::string version) {
    // The version becomes a path component under "natives" below, so a name that fails the check
    // ends the block before anything is fetched.
    if (!core::validate_file_name(version)) co_return std::nullopt;
    auto details = co_await versions::fetch_version_details(app, core::http::shared_http_client(), version);
    if (!details) co_return std::nullopt;
    const auto app_data = app.app_data_dir();
    if (!app_data) co_return std::nullopt;
    const auto natives = core::decode_utf8_lossy((*app_data / "natives" / version).string());
    const launch::PlaceholderMap placeholders{{"${natives_directory}", natives}, {"${classpath}", ""}};
    JvmBlock block{.required_java = required_java_of(*details),
                   .default_args = launch::base_jvm_arguments(*details, placeholders, natives, "")};
    // The lookup needs the exact version id. An entry holding empty text is still carried over,
    // and fill_jvm_context then treats it as no override.
    if (const auto custom = settings.version_jvm_args.find(version); custom != settings.version_jvm_args.end()) {
        block.custom_override = custom->second;
    }
    co_return block;
}

CrashGameInstanceContext instance_context(const settings::InstancesConfig& instances) {
    for (const auto& instance : instances.instances) {
        if (instance.id == instances.active_id) return {instance.id, instance.name, instance.path};
    }
    // An active id that matches no instance is still reported, with a placeholder name and no
    // path.
    return {instances.active_id, "unknown", ""};
}

std::optional<mods::Modpack> active_modpack(core::AppHandle& app) {
    // The load may migrate and write the store.
    std::lock_guard lock(mods::MODS_STORE_LOCK);
    // Nothing is returned both when the load fails and when the active id matches no modpack. The
    // result is a copy, so it stays valid after the lock and the store are gone.
    auto store = mods::list_modpacks(app);
    if (!store) return std::nullopt;
    for (const auto& modpack : store->modpacks) {
        if (modpack.id == store->active_modpack_id) return modpack;
    }
    return std::nullopt;
}

}  // namespace crash_context_build_detail

boost::asio::awaitable<CrashContext> build_crash_context(core::AppHandle& app) {
    namespace detail = crash_context_build_detail;
    const auto settings = co_await core::await_blocking([&app] { return settings::load_settings(app); });
    const auto& system = settings::system_info();
    CrashContext context{.minecraft_version = settings.selected_version,
                         .ram_gb = settings.ram_gb,
                         .max_ram_gb = system.max_ram_gb,
                         .total_ram_gb = system.total_ram_gb,
                         .os = std::string(crash_context_os),
                         .launcher_version = std::string(core::product_version),
                         .fix_ops_hint = fix_ops_hint_lines()};
    // The same Java reading fills context.java and later picks the major that flags are checked
    // against, so the two agree.
    const auto java = co_await versions::java_runtime_info(app, settings.selected_version, settings);
    context.java = java_context(java);
    const auto instances = co_await core::await_blocking([&app] { return settings::get_game_instances(app); });
    context.game_instance = detail::instance_context(instances);
    if (settings.selected_version) {
        const auto block = co_await detail::jvm_block(app, settings, *settings.selected_version);
        fill_jvm_context(context, block, settings, java);
    }
    const auto modpack = co_await core::await_blocking([&app] { return detail::active_modpack(app); });
    if (!modpack) co_return context;
    context.modpack = modpack_context(*modpack);
    // This check must stay ahead of the folder step, which dereferences selected_version to build
    // the folder name.
    if (!settings.selected_version) co_return context;
    context.dependency_overrides = modpack->dependency_overrides;
    context.mods = mod_contexts(*modpack);
    const auto folder = co_await core::await_blocking([&app, &modpack, &settings] {
        return settings::active_game_dir(&app) / "cloud-mods" /
               mods::modpack_install_folder_name(*modpack, *settings.selected_version);
    });
    // Only the reported text is converted lossily. The listing below uses the original path, since
    // a replaced byte would name a different folder.
    context.modpack_folder = core::decode_utf8_lossy(folder.string());
    context.installed_jar_files = co_await core::await_blocking([&folder] { return list_installed_jar_files(folder); });
    co_return context;
}

}  // namespace ruvo::crash
