#pragma once
// Product data that the core needs before the application configuration is built.

#include <string_view>

namespace ruvo::core {

inline constexpr std::string_view product_name = "RUVO";
inline constexpr std::string_view product_version = RUVO_VERSION;
// The maker's web address: named in the User-Agent texts and the default of the site endpoint.
inline constexpr std::string_view maker_web_address = "https://ruvo.example";

}  // namespace ruvo::core
