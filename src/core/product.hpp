#pragma once
// Product data that the core needs before the application configuration is built.

#include <string_view>

namespace ruvo::core {

inline constexpr std::string_view product_name = "RUVO";
inline constexpr std::string_view product_version = RUVO_VERSION;

}  // namespace ruvo::core
