#pragma once
// The one record through which the compiled-in configuration reaches the window shell.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.hpp"
#include "config/asset_table.hpp"
#include "config/default_window_icon.hpp"
#include "config/permission_authority.hpp"
#include "config/permission_table.hpp"
#include "config/product_info.hpp"
#include "core/result.hpp"

namespace ruvo::config {

struct AppContext {
    AppConfig config;
    ProductInfo product_info;
    std::optional<std::vector<std::uint8_t>> app_icon_data;
    std::optional<RgbaImage> default_window_icon;
    PermissionAuthority authority;
    AssetTable asset_table;
    std::optional<std::vector<std::string>> plugin_scripts;
};

// The values the builder parses; the program's own always parse.
struct BuiltInValues {
    std::string_view version_text;
    std::string_view dev_url;
    std::vector<WindowPermissions> windows;
};
BuiltInValues built_in_values();

// Builds the whole record or fails; it reads nothing but constants.
Result<AppContext> build_app_context(AssetTable asset_table);
Result<AppContext> build_app_context(const BuiltInValues& values, AssetTable asset_table);

}  // namespace ruvo::config
