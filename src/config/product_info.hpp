/*
 * Offers the core's product name and version as compile-time constants beside descriptive texts
 * fixed here, with a record to carry them.
 */
#pragma once
// The product data the shell answers "plugin:app|name" and "plugin:app|version" with.

#include <string>
#include <string_view>

#include "config/semantic_version.hpp"
#include "core/product.hpp"

namespace ruvo::config {

inline constexpr std::string_view product_name = core::product_name;
inline constexpr std::string_view product_version = core::product_version;
inline constexpr std::string_view product_authors = "you";
inline constexpr std::string_view product_description = "RUVO Minecraft launcher";
inline constexpr std::string_view product_code_name = "ruvo";

// Owns just its name and version; the views need text that outlives the record, as the constants
// above do.
struct ProductInfo {
    std::string name;
    SemanticVersion version;
    std::string_view authors;
    std::string_view description;
    std::string_view code_name;
};

}  // namespace ruvo::config
