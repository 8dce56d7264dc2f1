/*
 * Assembles the configuration record from compiled-in constants and the two texts passed in. The
 * development URL is parsed before anything is filled in, so a failure leaves no partial record.
 * The version text is copied as it stands; build_app_context is where it gets parsed.
 */
#include "config/app_config.hpp"

#include "config/product_info.hpp"

namespace ruvo::config {

Result<AppConfig> build_app_config(std::string_view version_text, std::string_view dev_url_text) {
    auto dev_url = parse_url(dev_url_text);
    if (!dev_url) return std::unexpected(dev_url.error());
    // Members not assigned below keep their declared defaults, such as no tray icon, no
    // development policy and an empty asset scope.
    AppConfig config;
    config.product_name = std::string(product_name);
    config.main_binary_name = std::string(product_name);
    config.version = std::string(version_text);
    config.identifier = std::string(app_identifier);
    config.app_settings.window_list = {main_window_definition()};
    config.app_settings.security.policy = configured_policy();
    config.build_settings.dev_url = std::move(*dev_url);
    // A folder, so the pages always come from the embedded assets.
    config.build_settings.frontend_dist = std::filesystem::path("../dist");
    config.bundle_settings.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                                    "icons/icon.ico"};
    config.plugin_settings = configured_plugin_settings();
    return config;
}

}  // namespace ruvo::config
