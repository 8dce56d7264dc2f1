#pragma once
// Installs one Forge or NeoForge build into the game root while a launch is prepared: the
// installer, its libraries, its client processors and the loader's version JSON. A finished
// install is remembered by two small files and answered at once on later launches.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/app_handle.hpp"
#include "core/http/client.hpp"
#include "core/result.hpp"
#include "launch/basics/preparation.hpp"
#include "loaders/basics/mod_loader.hpp"

namespace ruvo::loaders {

// The build the loader version logic chose.
struct LoaderBuild {
    std::string minecraft_version;
    std::string loader_version;  // as in the installer's file name
    std::string installer_url;
    ModLoader kind = ModLoader::forge;  // forge or neoforge
};

struct LoaderInstallPaths {
    core::http::HttpClient http_client;  // copies share one connection pool
    std::filesystem::path game_root;     // holds `versions` and `loaders`: the app data folder
    std::filesystem::path libraries;     // maven layout
    std::filesystem::path client_jar;    // the vanilla client of this Minecraft version
    std::filesystem::path java;          // runs the processors
};

struct InstalledLoader {
    std::string version_id;
    std::filesystem::path version_json;
    bool operator==(const InstalledLoader&) const = default;
};

// Every progress message of the installation goes out with this fraction.
inline constexpr float loader_install_progress = 0.08F;

// Sends "launch:progress" with the message and 0.08, then appends "  {message}" to `log`.
void emit_loader_progress(core::AppHandle& app, std::vector<std::string>& log, std::string_view message);

// True when the file reads as a loader version JSON and each of its libraries that has a place
// is a regular file (not a folder, not a link) of more than 0 bytes under `libraries`.
bool version_libraries_present(const std::filesystem::path& version_json, const std::filesystem::path& libraries);

// The version id and its version JSON, or the text of the step that failed ("LAUNCH_CANCELLED"
// once `stop`'s generation is over). `app` and `log` must outlive the await. A processor that has
// started is waited for, never stopped.
boost::asio::awaitable<Result<InstalledLoader>> install_forge_loader(LoaderBuild build, LoaderInstallPaths paths,
                                                                     core::AppHandle& app,
                                                                     std::vector<std::string>& log,
                                                                     launch::LaunchStop stop = {});

}  // namespace ruvo::loaders
