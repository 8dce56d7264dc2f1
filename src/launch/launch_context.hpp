#pragma once
// What the stages of one launch share: its folders with their labels in the launch log, the
// working record the stages fill and read in order, the header that opens each stage, and the
// progress messages with their fractions. It lives for one run of the pipeline.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_handle.hpp"
#include "core/http/client.hpp"
#include "core/result.hpp"
#include "launch/basics/classpath.hpp"
#include "launch/basics/launch_arguments.hpp"
#include "launch/basics/preparation.hpp"
#include "launch/asset_objects.hpp"
#include "launch/file_stamps.hpp"
#include "loaders/basics/mod_loader.hpp"
#include "versions/java/java_search.hpp"
#include "versions/records/version.hpp"

namespace ruvo::launch {

// The folders of a launch. The game directory is the active instance's; the rest lie in the app
// data folder, apart from the launcher data folder "<game dir>/ruvo".
struct LaunchFolders {
    std::filesystem::path app_data;
    std::filesystem::path game_dir;
    std::filesystem::path options_file;   // <game dir>/options.txt, shown only
    std::filesystem::path launcher_data;  // <game dir>/ruvo
    std::filesystem::path vo_mods;        // <app data>/mods
    std::filesystem::path version_dir;    // <app data>/versions/<id>
    std::filesystem::path libraries;      // <app data>/libraries
    std::filesystem::path assets;         // <app data>/assets
    std::filesystem::path asset_indexes;  // <app data>/assets/indexes
    std::filesystem::path asset_objects;  // <app data>/assets/objects
    std::filesystem::path natives;        // <app data>/natives/<id>
};

// Forms the folders; `launcher_data` is what launcher_data_dir gave for `game_dir`. Creates nothing.
LaunchFolders launch_folders(const std::filesystem::path& app_data, const std::filesystem::path& game_dir,
                             const std::filesystem::path& launcher_data, std::string_view version_id);

// The eight "Directories" lines: "  {label}:" padded to 20 characters, then the path.
std::vector<std::string> directory_lines(const LaunchFolders& folders);

// Creates, in this order, the game directory, launcher data, version folder, libraries,
// assets/indexes, assets/objects, natives and VO mods; the first failure's system text.
Result<void> create_launch_folders(const LaunchFolders& folders);

// "─── {title} " followed by `run` times "─".
std::string stage_header(std::string_view title, std::size_t run);

namespace stage_headers {
inline constexpr std::string_view directories = "Directories";
inline constexpr std::size_t directories_run = 26;
inline constexpr std::string_view manifest = "[1/7] Version Manifest";
inline constexpr std::size_t manifest_run = 15;
inline constexpr std::string_view version_json = "[2/7] Version JSON";
inline constexpr std::size_t version_json_run = 19;
inline constexpr std::string_view fabric = "[Fabric] Loader";
inline constexpr std::size_t fabric_run = 22;
inline constexpr std::string_view client_jar = "[3/7] Client JAR";
inline constexpr std::size_t client_jar_run = 21;
inline constexpr std::size_t forge_run = 21;  // "[Forge] Loader" and "[NeoForge] Loader" alike
inline constexpr std::string_view libraries = "[4/7] Libraries";
inline constexpr std::size_t libraries_run = 22;
inline constexpr std::string_view asset_index = "[5/7] Asset Index";
inline constexpr std::size_t asset_index_run = 21;
inline constexpr std::string_view assets = "[6/7] Assets";
inline constexpr std::size_t assets_run = 25;
inline constexpr std::string_view java_and_launch = "[7/7] Java & Launch";
inline constexpr std::size_t java_and_launch_run = 19;
}  // namespace stage_headers

// The fractions of "launch:progress", in launch order.
namespace launch_progress {
inline constexpr float manifest = 0.01F;         // "Loading version manifest..."
inline constexpr float version_json = 0.03F;     // "Loading version {}..."
inline constexpr float fabric_resolve = 0.045F;  // "Resolving Fabric Loader..."
inline constexpr float fabric_libraries = 0.05F; // "Downloading Fabric Loader libraries..."
inline constexpr float client_jar = 0.06F;       // "Downloading Minecraft {}.jar..."
inline constexpr float loader_resolve = 0.07F;   // "Resolving {}..." (Forge, NeoForge)
inline constexpr float libraries = 0.1F;         // "Checking libraries..."
inline constexpr float library_downloads_base = 0.10F;
inline constexpr float library_downloads_span = 0.40F;
inline constexpr float asset_index = 0.52F;      // "Loading asset index..."
inline constexpr float asset_downloads_base = 0.55F;
inline constexpr float asset_downloads_span = 0.36F;
inline constexpr float assets_cached = 0.91F;    // "Assets already cached..."
inline constexpr float java_search = 0.94F;      // "Searching for Java..."
inline constexpr float starting = 0.98F;         // "Starting Minecraft..."
inline constexpr float started = 1.0F;           // "Minecraft started!"
}  // namespace launch_progress

// The system name the launch log shows, and its library rules match.
inline constexpr std::string_view launch_os_name = "linux";
inline constexpr std::string_view launch_os_family = "unix";
inline constexpr std::string_view launch_arch = "x86_64";

// One launch's shared state. The stages run one after another on the pipeline's task; each
// writes the values its successors read (see the comments).
struct LaunchContext {
    core::AppHandle& app;
    std::vector<std::string>& log;  // the launch's own line list
    core::http::HttpClient client;  // the shared client
    LaunchStop stop;                // the preparation scope's
    std::string version_id;
    std::optional<std::string> mods_dir;  // the modpack's mods folder, as the command resolved it
    loaders::ModLoader loader = loaders::ModLoader::fabric;
    LaunchFolders folders;

    // [1/7]
    std::size_t manifest_versions = 0;
    versions::ManifestEntry manifest_entry;
    // [2/7]
    std::string version_json;
    versions::VersionDetails version;  // merged with its base, later with the loader
    std::uint32_t required_java_major = 8;
    NativesLayout natives_layout;
    std::filesystem::path natives_extract_dir;
    // [3/7]; the Forge or NeoForge stage replaces the class path's jar with the loader's
    std::filesystem::path vanilla_client_jar;
    std::filesystem::path classpath_client_jar;
    // Loader stages
    std::filesystem::path game_folder;  // the game's working folder: the game directory unless Forge/NeoForge
    std::optional<std::string> argument_mods_folder;  // handed to the argument builder
    std::optional<versions::JavaCandidate> java;      // resolved by the Forge or NeoForge stage
    std::vector<nlohmann::ordered_json> loader_jvm_entries;
    std::vector<ClasspathCandidate> fabric_libraries;  // jar paths with maven names
    // [4/7]
    std::vector<std::filesystem::path> classpath_entries;
    // [5/7]
    AssetObjects asset_objects;
    // The verified-file stamps of the game directory, loaded at first use and saved once by [6/7].
    std::optional<FileStamps> file_stamps;
    // Files changed at or after this get no stamp; none: the load's time less the settle margin.
    std::optional<FileStamps::Clock::time_point> stamps_settled_before;

    bool has_modpack() const { return mods_dir.has_value(); }
    FileStamps& stamps();
    // Through push_launch_log.
    void line(std::string_view text);
    // An empty line, then the stage's header.
    void header(std::string_view title, std::size_t run);
    void progress(std::string_view message, float fraction);
};

}  // namespace ruvo::launch
