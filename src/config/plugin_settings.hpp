#pragma once
// Settings the shell hands its plugins: the launcher-link schemes and the self-updater's
// endpoints, signing key and install mode.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace ruvo::config {

// Plugin name ("deep-link", "updater") to the JSON value the plugin reads when it is set up.
using PluginSettings = std::map<std::string, nlohmann::ordered_json, std::less<>>;

// The channel paths are fixed; the host is the public default of the endpoints record, since
// the configuration reads nothing from the environment.
inline constexpr std::string_view stable_channel_path = "/api/update-stable.php";
inline constexpr std::string_view beta_channel_path = "/api/update-beta.php";
std::string update_endpoint(bool beta);

// Base64 of the release-signing minisign public-key file (its comment line and key line).
inline constexpr std::string_view updater_public_key =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgOUY4NDU1N0JBRkNCNTkxOApSV1FZV2N1dmUxV0VuK1I5M05zZFZEZGwzdmlk"
    "cndBd0plenhnaERBbml4ak9tY3c2Q3VuQ1g5WAo=";

enum class InstallMode : std::uint8_t { BasicUi, Quiet, Passive };

struct UpdaterSettings {
    std::vector<std::string> endpoints;
    std::string pubkey;
    InstallMode install_mode = InstallMode::Quiet;
};

// "deep-link" and "updater", as the program configures them.
PluginSettings configured_plugin_settings();

// Reads the "updater" entry; the updater replaces the endpoints with its channel's.
Result<UpdaterSettings> read_updater_settings(const nlohmann::ordered_json& entry);

// The argument vector that starts the launcher again after an update: the executable alone.
// Launcher links and other arguments from outside are never carried into it.
std::vector<std::string> relaunch_command(const std::filesystem::path& executable);

}  // namespace ruvo::config
