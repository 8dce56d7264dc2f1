// The Fabric stage: the loader Fabric's metadata service names for the version, its launch
// profile and libraries, and the modpack's mods folder for the argument builder.

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/runtime_asio.hpp"
#include "launch/loader_stage.hpp"
#include "launch/loader_stage_errors.hpp"
#include "launch/mods_link.hpp"
#include "loaders/fabric_libraries.hpp"
#include "loaders/fabric_meta.hpp"

namespace ruvo::launch {

namespace fabric_stage_detail {

namespace asio = boost::asio;

// The one answer of the service that means Fabric has no loader for this version.
std::string no_loader_text(std::string_view version_id) {
    return fmt::format("No Fabric Loader is available for Minecraft {} (version too old or too new).", version_id);
}

asio::awaitable<bool> loader_listed(const LaunchContext& launch) {
    return core::await_blocking([client = launch.client, id = launch.version_id, stop = launch.stop] {
        return loaders::fetch_fabric_loader_versions(client, id, stop);
    });
}

asio::awaitable<Result<std::string>> resolve_loader(const LaunchContext& launch) {
    return core::await_blocking([client = launch.client, id = launch.version_id, stop = launch.stop] {
        return loaders::resolve_fabric_loader_version(client, id, stop);
    });
}

asio::awaitable<Result<loaders::FabricProfile>> fetch_profile(const LaunchContext& launch, std::string loader) {
    return core::await_blocking(
        [client = launch.client, id = launch.version_id, loader = std::move(loader), stop = launch.stop] {
            return loaders::fetch_fabric_profile(client, id, loader, stop);
        });
}

// The file names of the Fabric mods in the folder, sorted; entries that can't be read are passed over.
std::vector<std::string> fabric_mod_names(const std::filesystem::path& mods_dir) {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator entries(mods_dir, error);
    if (error) return names;
    for (const auto& entry : entries) {
        const auto& path = entry.path();
        if (path.extension() != ".jar" || !is_fabric_mod_jar(path)) continue;
        names.push_back(path_text(path.filename()));
    }
    std::ranges::sort(names);
    return names;
}

// Fabric has no loader for the version: the game starts plain, and says which mods it leaves out.
void launch_without_fabric(LaunchContext& launch) {
    launch.line(fmt::format("  Fabric is not available for Minecraft {}. Launching without Fabric loader.",
                            launch.version_id));
    launch.line(std::string_view(
        "  Fabric mods will be skipped; other mods (e.g. Forge) may still run if the version supports them."));
    launch.argument_mods_folder.reset();
    for (const auto& name : fabric_mod_names(*launch.mods_dir)) launch.line(fmt::format("  Skipped Fabric mod: {}", name));
}

}  // namespace fabric_stage_detail

boost::asio::awaitable<Result<void>> run_fabric_stage(LaunchContext& launch) {
    namespace detail = fabric_stage_detail;
    if (!launch.has_modpack()) co_return Result<void>{};
    launch.header(stage_headers::fabric, stage_headers::fabric_run);

    // A list that can't be fetched is asked again for its reason: only an empty list means that
    // Fabric does not support the version; an outage must not start the modpack without its loader.
    const bool listed = co_await detail::loader_listed(launch);
    if (launch.stop.cancelled()) co_return launch_cancelled();
    if (listed) launch.progress("Resolving Fabric Loader...", launch_progress::fabric_resolve);
    Result<std::string> loader = co_await detail::resolve_loader(launch);
    if (launch.stop.cancelled()) co_return launch_cancelled();
    if (!listed && !loader && loader.error() == detail::no_loader_text(launch.version_id)) {
        detail::launch_without_fabric(launch);
        co_return Result<void>{};
    }
    if (!loader) co_return fail(loader_stage_error("Fabric Loader", loader.error()));
    if (!listed) launch.progress("Resolving Fabric Loader...", launch_progress::fabric_resolve);
    launch.line(fmt::format("  Loader version: {}", *loader));

    Result<loaders::FabricProfile> profile = co_await detail::fetch_profile(launch, *loader);
    if (launch.stop.cancelled()) co_return launch_cancelled();
    if (!profile) co_return fail(loader_stage_error("Fabric profile", profile.error()));
    launch.line(fmt::format("  Main class:  {}", profile->main_class));
    launch.line(fmt::format("  Extra libs:  {}", profile->libraries.size()));
    launch.progress("Downloading Fabric Loader libraries...", launch_progress::fabric_libraries);

    auto files = co_await loaders::download_fabric_libraries(launch.client, profile->libraries,
                                                             launch.folders.libraries, launch.stop);
    if (!files) co_return fail(loader_stage_error("Fabric libraries", files.error()));
    launch.fabric_libraries.clear();
    for (auto& file : *files) launch.fabric_libraries.push_back({std::move(file.path), std::move(file.name)});
    launch.version.main_class = profile->main_class;

    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(*launch.mods_dir), error);
    if (error) co_return os_error(error.value());
    launch.line(fmt::format("  Mods folder: {}", *launch.mods_dir));
    co_return Result<void>{};
}

}  // namespace ruvo::launch
