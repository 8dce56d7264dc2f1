/*
 * Builds the shell's record in steps that can fail one after another: configuration, version,
 * access tables. The first failure returns its error and no record. The overload without values
 * supplies the program's own, while the other accepts different ones and puts them through the
 * same steps.
 */
#include "config/app_context.hpp"

namespace ruvo::config {

BuiltInValues built_in_values() { return {product_version, development_url, program_window_permissions()}; }

Result<AppContext> build_app_context(AssetTable asset_table) {
    return build_app_context(built_in_values(), asset_table);
}

Result<AppContext> build_app_context(const BuiltInValues& values, AssetTable asset_table) {
    auto config = build_app_config(values.version_text, values.dev_url);
    if (!config) return std::unexpected(config.error());
    auto version = parse_semantic_version(values.version_text);
    if (!version) return std::unexpected(version.error());
    ProductInfo product{std::string(product_name), std::move(*version), product_authors, product_description,
                        product_code_name};
    // The resolver still needs the catalogues, so they may move into the authority only after it
    // has run.
    auto catalogues = shell_permission_catalogues();
    auto tables = resolve_access_tables(catalogues, values.windows);
    if (!tables) return std::unexpected(tables.error());
    return AppContext{
        std::move(*config),
        std::move(product),
        std::nullopt,
        default_window_icon(),
        make_permission_authority(std::move(catalogues), std::move(*tables)),
        asset_table,
        std::nullopt,
    };
}

}  // namespace ruvo::config
