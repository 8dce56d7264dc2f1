/*
 * Produces the settings handed to the plugins and reads the updater's part back into a typed
 * record. Both directions share the same JSON keys, so a key renamed in configured_plugin_settings
 * has to change in read_updater_settings too.
 */
#include "config/plugin_settings.hpp"

#include <fmt/format.h>

#include "core/http/endpoints.hpp"
#include "core/launcher_links.hpp"

namespace ruvo::config {
namespace {

using Json = nlohmann::ordered_json;

// "installMode" takes precedence; when it is present, "install-mode" is not looked at, even if the
// value is unknown. With neither key, or when `windows` is not an object, the mode is Quiet.
Result<InstallMode> read_install_mode(const Json& windows) {
    const char* key = windows.contains("installMode") ? "installMode" : "install-mode";
    if (!windows.contains(key)) return InstallMode::Quiet;
    const auto& mode = windows.at(key);
    if (mode == "basicUi") return InstallMode::BasicUi;
    if (mode == "quiet") return InstallMode::Quiet;
    if (mode == "passive") return InstallMode::Passive;
    // A value that is not a string equals none of the names and ends here too; dump() prints it as
    // JSON.
    return fail(fmt::format("unknown install mode {}, expected `basicUi`, `quiet` or `passive`", mode.dump()));
}

}  // namespace

std::string update_endpoint(bool beta) {
    return fmt::format("{}{}", core::http::Endpoints{}.update_host, beta ? beta_channel_path : stable_channel_path);
}

PluginSettings configured_plugin_settings() {
    // An explicit array, so that an empty scheme list is written as [] and not as null.
    Json schemes = Json::array();
    for (const auto scheme : core::launcher_link_schemes) schemes.push_back(scheme);
    return {
        {"deep-link", Json{{"desktop", Json{{"schemes", schemes}}}}},
        {"updater", Json{{"endpoints", Json::array({update_endpoint(false)})},
                         {"pubkey", updater_public_key},
                         {"windows", Json{{"installMode", "quiet"}}}}},
    };
}

Result<UpdaterSettings> read_updater_settings(const nlohmann::ordered_json& entry) {
    if (!entry.is_object()) return fail("the updater settings must be an object");
    UpdaterSettings settings;
    // A missing list leaves the endpoints empty, while one entry that is not a string fails the
    // whole read.
    if (entry.contains("endpoints")) {
        const auto& endpoints = entry.at("endpoints");
        if (!endpoints.is_array()) return fail("the updater's `endpoints` must be a list of URLs");
        for (const auto& endpoint : endpoints) {
            if (!endpoint.is_string()) return fail("the updater's `endpoints` must be a list of URLs");
            settings.endpoints.push_back(endpoint.get<std::string>());
        }
    }
    // The presence check comes first because at() throws on a missing key.
    if (!entry.contains("pubkey") || !entry.at("pubkey").is_string()) {
        return fail("the updater settings need the text `pubkey`");
    }
    settings.pubkey = entry.at("pubkey").get<std::string>();
    if (entry.contains("windows")) {
        auto mode = read_install_mode(entry.at("windows"));
        if (!mode) return std::unexpected(mode.error());
        settings.install_mode = *mode;
    }
    return settings;
}

std::vector<std::string> relaunch_command(const std::filesystem::path& executable) {
    return {executable.string()};
}

}  // namespace ruvo::config
