// The Forge and NeoForge stage: the loader build (online, else the cached answer), Java for the
// installer, the installation, the installed record merged into the launch's, the loader's
// client jar and the instance folder the game runs in.

#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/read_file.hpp"
#include "core/runtime_asio.hpp"
#include "launch/loader_client_jar.hpp"
#include "launch/loader_stage.hpp"
#include "launch/loader_stage_errors.hpp"
#include "launch/mods_link.hpp"
#include "loaders/forge_install.hpp"
#include "loaders/loader_builds.hpp"
#include "settings/settings_file.hpp"
#include "versions/files/loader_merge.hpp"
#include "versions/java/java_install.hpp"

namespace ruvo::launch {

namespace forge_stage_detail {

namespace asio = boost::asio;

// Passes the blocking look-up to await_blocking. The lambda captures copies of what it needs, so
// it holds no reference to the launch context.
asio::awaitable<loaders::LoaderBuildAnswer> find_build(const LaunchContext& launch) {
    return core::await_blocking(
        [loader = launch.loader, id = launch.version_id, app_data = launch.folders.app_data, stop = launch.stop] {
            return loaders::resolve_loader_build_cached(loader, id, app_data, stop);
        });
}

// The build for the version, or the text that ends the launch.
asio::awaitable<Result<loaders::CachedBuild>> chosen_build(const LaunchContext& launch, std::string_view name) {
    loaders::LoaderBuildAnswer found = co_await find_build(launch);
    // Tested before the error, so a look-up cut short by a stop is reported as a cancelled launch
    // and not as a loading failure.
    if (launch.stop.cancelled()) co_return launch_cancelled();
    if (!found) co_return fail(loader_step_error(name, "versions could not be loaded", found.error()));
    // The answer has two layers: an error above means the look-up itself failed, while an empty
    // value here means it worked and found no build for this Minecraft version.
    if (!*found) {
        co_return fail(fmt::format(
            "{} is not available for Minecraft {}. Pick another Minecraft version or switch the modpack to Fabric.",
            name, launch.version_id));
    }
    // The first star opens the result and the second the optional inside it; both were checked
    // above.
    co_return std::move(**found);
}

// Reads the installed record and folds it into the launch's; gives the loader's JVM entries.
Result<std::vector<nlohmann::ordered_json>> merge_installed_record(LaunchContext& launch, std::string_view name,
                                                                   const std::filesystem::path& record) {
    const auto bytes = core::read_file_bytes(record);
    if (!bytes) return os_error(bytes.error());
    auto loader = versions::read_loader_version_json(*bytes);
    if (!loader) return fail(fmt::format("{} profile: {}", name, loader.error()));
    // Reached only once the record was read and parsed, so a missing or malformed record leaves
    // launch.version as it was.
    return versions::merge_loader_version(launch.version, std::move(*loader));
}

}  // namespace forge_stage_detail

// Runs the steps one after another, and the first failure ends the stage with its error; values
// already put into the launch context stay there. The order is fixed by what each step needs: the
// installer takes the chosen build and the Java path, the merge reads the record the installer
// names, and the client jar is placed under the installed version id.
boost::asio::awaitable<Result<void>> run_forge_stage(LaunchContext& launch) {
    namespace detail = forge_stage_detail;
    // A launch without a modpack needs no loader: the stage succeeds here and leaves the context
    // untouched.
    if (!launch.has_modpack()) co_return Result<void>{};
    const std::string name(loaders::mod_loader_display_name(launch.loader));
    launch.header(fmt::format("[{}] Loader", name), stage_headers::forge_run);
    launch.progress(fmt::format("Resolving {}...", name), launch_progress::loader_resolve);

    Result<loaders::CachedBuild> build = co_await detail::chosen_build(launch, name);
    if (!build) co_return fail(std::move(build.error()));
    launch.line(fmt::format("  Build:       {}", build->maven_version));

    settings::Settings settings = settings::load_settings(launch.app);
    Result<versions::JavaCandidate> java = co_await versions::ensure_java_runtime(
        launch.app, launch.log, launch.client, std::move(settings), launch.required_java_major, launch.stop);
    if (!java) co_return fail(std::move(java.error()));
    // Copied, not moved, because the installer paths below still read java->path.
    launch.java = *java;

    loaders::LoaderBuild chosen{.minecraft_version = launch.version_id,
                                .loader_version = build->maven_version,
                                .installer_url = build->installer_url,
                                .kind = launch.loader};
    // The installer works from the unmodified client jar; the loader's own jar is placed only
    // after the installation.
    loaders::LoaderInstallPaths paths{.http_client = launch.client,
                                      .game_root = launch.folders.app_data,
                                      .libraries = launch.folders.libraries,
                                      .client_jar = launch.vanilla_client_jar,
                                      .java = java->path};
    std::vector<std::string> installer_lines;
    Result<loaders::InstalledLoader> installed = co_await loaders::install_forge_loader(
        std::move(chosen), std::move(paths), launch.app, installer_lines, launch.stop);
    if (!installed) {
        co_return fail(loader_step_error(name, "installation failed", installed.error()));
    }
    for (auto& line : installer_lines) launch.line(std::move(line));

    // Must come before the main class is logged, which is read from the launch's version after the
    // merge.
    auto jvm_entries = detail::merge_installed_record(launch, name, installed->version_json);
    if (!jvm_entries) co_return fail(std::move(jvm_entries.error()));
    launch.loader_jvm_entries = std::move(*jvm_entries);
    launch.line(fmt::format("  Profile:     {}", installed->version_id));
    launch.line(fmt::format("  Main class:  {}", launch.version.main_class));

    auto jar = place_loader_client_jar(launch.folders.app_data, installed->version_id, launch.vanilla_client_jar);
    if (!jar) co_return fail(std::move(jar.error()));
    // Goes into a field of its own, so the classpath gets the loader's jar while
    // vanilla_client_jar still names the jar it was made from.
    launch.classpath_client_jar = std::move(*jar);

    // Relies on mods_dir being set for a launch that has_modpack() lets through.
    const std::filesystem::path mods_dir(*launch.mods_dir);
    auto game_folder = update_managed_mods_link(launch.folders.game_dir, launch.loader, mods_dir);
    if (!game_folder) {
        co_return fail(loader_step_error(name, "game folder", game_folder.error()));
    }
    // The folder returned by the link step, not game_dir itself, is recorded as the one the game
    // runs in.
    launch.game_folder = std::move(*game_folder);
    launch.line(fmt::format("  Game folder: {}", path_text(launch.game_folder)));
    launch.line(fmt::format("  Mods folder: {}", *launch.mods_dir));
    // Cleared as the last step, so a stage that failed earlier leaves it in place. After success
    // the mods are reached through the game folder prepared above.
    launch.argument_mods_folder.reset();
    co_return Result<void>{};
}

}  // namespace ruvo::launch
