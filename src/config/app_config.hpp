#pragma once
// The configuration fixed when the program is built: who the application is, its window, the
// pages' security settings, the packaging and the plugin settings.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "config/content_security_policy.hpp"
#include "config/plugin_settings.hpp"
#include "config/url.hpp"
#include "config/window_definition.hpp"
#include "core/result.hpp"

namespace ruvo::config {

struct TrayIconDefinition {
    std::string id;
    std::filesystem::path icon;
    std::optional<std::string> tooltip;
};

// Allowed paths alone, or allow and deny lists with a switch for names that begin with a dot.
struct AssetScopePatterns {
    std::vector<std::string> allow;
    std::vector<std::string> deny;
    bool require_literal_leading_dot = false;
};
using AssetScopeSetting = std::variant<std::vector<std::string>, AssetScopePatterns>;

struct IsolationSettings {
    std::filesystem::path page_folder;
};

struct CapabilityDefinition {
    std::string identifier;
    std::vector<std::string> windows;
    std::vector<std::string> permissions;
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct SecuritySettings {
    std::optional<ContentSecurityPolicy> policy;
    std::optional<ContentSecurityPolicy> dev_policy;
    bool freeze_prototype = false;
    PolicyExemptions policy_exemptions = false;
    AssetScopeSetting asset_scope = std::vector<std::string>{};  // empty: no file until allowed at run time
    std::optional<IsolationSettings> isolation;
    std::vector<CapabilityDefinition> capabilities;
    std::optional<HeaderList> extra_headers;
};

struct AppSettings {
    std::vector<WindowDefinition> window_list;
    SecuritySettings security;
    std::optional<TrayIconDefinition> tray_icon;
    bool global_script_object = false;
    bool macos_private_api = false;
    bool gtk_application_id = false;
};

// A URL, a folder, or a list of files.
using FrontendLocation = std::variant<ParsedUrl, std::filesystem::path, std::vector<std::filesystem::path>>;

struct BuildSettings {
    std::optional<ParsedUrl> dev_url;
    std::optional<FrontendLocation> frontend_dist;
};

struct BundleSettings {
    std::vector<std::string> icons;
    // Defaults of packages for other systems, kept as the shell has them.
    std::string macos_minimum_system_version = "10.13";
    std::string ios_minimum_system_version = "14.0";
    std::string rpm_release = "1";
};

struct AppConfig {
    std::optional<std::string> product_name;
    std::optional<std::string> main_binary_name;
    std::optional<std::string> version;
    std::string identifier;
    AppSettings app_settings;
    BuildSettings build_settings;
    BundleSettings bundle_settings;
    PluginSettings plugin_settings;
};

inline constexpr std::string_view app_identifier = "RUVO";
inline constexpr std::string_view development_url = "http://localhost:1420/";

// The program's record; fails only when `dev_url` does not parse.
Result<AppConfig> build_app_config(std::string_view version_text, std::string_view dev_url_text);

}  // namespace ruvo::config
