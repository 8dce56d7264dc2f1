/*
 * Builds the application context from the built-in values and the embedded assets, then checks
 * what it holds: product data, configuration, permission tables, icon and assets. The fixture
 * builds a new context for each test and stops that test if the build fails. The last test goes
 * the other way and feeds the builder values that must make it fail. Many expectations are fixed
 * counts and texts, so a deliberate change to the built-in data has to be made here as well.
 */
#include "config/app_context.hpp"

#include <gtest/gtest.h>

#include "config/embedded_assets.hpp"

namespace ruvo::config {
namespace {

class BuiltContext : public ::testing::Test {
protected:
    // A fatal assertion in `SetUp` keeps the test body from running, so the tests can use
    // `context` without a null check. The pointer lets the context stay unset until a build has
    // succeeded.
    void SetUp() override {
        auto built = build_app_context(embedded_asset_table());
        ASSERT_TRUE(built) << built.error();
        context = std::make_unique<AppContext>(std::move(*built));
    }

    std::unique_ptr<AppContext> context;
};

TEST_F(BuiltContext, HoldsTheProductData) {
    const auto& product = context->product_info;
    EXPECT_EQ(product.name, "RUVO");
    EXPECT_EQ(to_text(product.version), "0.19.3");
    EXPECT_TRUE(product.version.pre_release.empty());
    EXPECT_TRUE(product.version.build_metadata.empty());
    EXPECT_EQ(product.authors, "you");
    EXPECT_EQ(product.description, "RUVO Minecraft launcher");
    EXPECT_EQ(product.code_name, "ruvo");
    // What "plugin:app|name", "plugin:app|version" and "plugin:app|identifier" answer.
    EXPECT_EQ(context->config.product_name, "RUVO");
    // Compared with the product version instead of a second literal, so the two places that hold
    // the version cannot drift apart unnoticed.
    EXPECT_EQ(context->config.version, to_text(product.version));
    EXPECT_EQ(context->config.identifier, "RUVO");
    EXPECT_EQ(context->config.main_binary_name, "RUVO");
}

TEST_F(BuiltContext, HoldsTheConfigurationRecord) {
    const auto& config = context->config;
    ASSERT_EQ(config.app_settings.window_list.size(), 1u);
    EXPECT_EQ(config.app_settings.window_list.front().label, "main");
    EXPECT_FALSE(config.app_settings.tray_icon);
    EXPECT_FALSE(config.app_settings.global_script_object);
    const auto& security = config.app_settings.security;
    ASSERT_TRUE(security.policy);
    EXPECT_EQ(security.policy->size(), 12u);
    EXPECT_FALSE(security.dev_policy);
    EXPECT_FALSE(security.freeze_prototype);
    // `std::get` also pins the kind of value held: if the variant held another alternative, it
    // would throw and fail the test.
    EXPECT_EQ(std::get<bool>(security.policy_exemptions), false);
    EXPECT_TRUE(std::get<std::vector<std::string>>(security.asset_scope).empty());
    EXPECT_FALSE(security.isolation);
    EXPECT_TRUE(security.capabilities.empty());
    EXPECT_FALSE(security.extra_headers);
    ASSERT_TRUE(config.build_settings.dev_url);
    EXPECT_EQ(config.build_settings.dev_url->text, "http://localhost:1420/");
    EXPECT_EQ(config.build_settings.dev_url->port, 1420);
    EXPECT_EQ(std::get<std::filesystem::path>(*config.build_settings.frontend_dist), "../dist");
    EXPECT_EQ(config.bundle_settings.icons.size(), 5u);
    EXPECT_EQ(config.bundle_settings.icons.front(), "icons/32x32.png");
    EXPECT_EQ(config.plugin_settings.size(), 2u);
}

TEST_F(BuiltContext, HoldsThePermissionState) {
    const auto& authority = context->authority;
    EXPECT_EQ(authority.catalogues.size(), 16u);
    EXPECT_EQ(authority.tables.allowed.size(), 116u);
    EXPECT_TRUE(authority.tables.denied.empty());
    EXPECT_TRUE(authority.tables.command_scopes.empty());
    ASSERT_EQ(authority.tables.area_scopes.size(), 1u);
    EXPECT_EQ(authority.tables.area_scopes.begin()->first, "opener");
    EXPECT_FALSE(authority.tables.check_app_commands);
    EXPECT_TRUE(authority.command_scope_cache.empty());
    EXPECT_TRUE(authority.area_scope_cache.empty());
}

TEST_F(BuiltContext, HoldsTheIconAndTheAssets) {
    EXPECT_FALSE(context->app_icon_data);
    EXPECT_FALSE(context->plugin_scripts);
    ASSERT_TRUE(context->default_window_icon);
    const auto& icon = *context->default_window_icon;
    EXPECT_EQ(icon.width, 16u);
    EXPECT_EQ(icon.height, 16u);
    // Four bytes for each pixel: 16 * 16 * 4 = 1024.
    ASSERT_EQ(icon.rgba.size(), 1024u);
    // Pixels are numbered row by row, so 0 and 15 end the first row and 240 and 255 the last. Byte
    // 3 of a pixel is its alpha, and 0 means fully transparent.
    for (const std::size_t pixel : {0u, 15u, 240u, 255u}) EXPECT_EQ(icon.rgba[pixel * 4 + 3], 0) << pixel;  // corners
    // Row 8, column 8 is pixel 136, whose alpha is byte 547; the middle of the icon must be
    // opaque.
    EXPECT_EQ(icon.rgba[(8 * 16 + 8) * 4 + 3], 255);
    // The icon's pixels are referred to, not copied.
    EXPECT_EQ(icon.rgba.data(), default_window_icon().rgba.data());
    EXPECT_TRUE(context->asset_table.find("/index.html"));
}

TEST(BuildAppContext, FailsOnABuiltInValueThatDoesNotParse) {
    // Each case starts from a fresh copy of the good values and spoils one of them, so the failure
    // can only come from that value. This one lacks the third version number.
    auto two_numbers = built_in_values();
    two_numbers.version_text = "0.19";
    EXPECT_FALSE(build_app_context(two_numbers, AssetTable{}));

    auto bad_label = built_in_values();
    // Added behind the valid windows: one bad label is enough to fail the whole build.
    bad_label.windows.push_back({"main***", {"core:default"}});
    EXPECT_FALSE(build_app_context(bad_label, AssetTable{}));

    auto bad_url = built_in_values();
    bad_url.dev_url = "localhost:1420 /";
    EXPECT_FALSE(build_app_context(bad_url, AssetTable{}));
}

}  // namespace
}  // namespace ruvo::config
