#pragma once
// Product data that the core needs before the application configuration is built.

#include <string_view>

namespace ruvo::core {

inline constexpr std::string_view product_name = "RUVO";
inline constexpr std::string_view product_version = RUVO_VERSION;
// The maker's web address: named in the User-Agent texts and the default of the site endpoint.
inline constexpr std::string_view maker_web_address = "https://ruvo.example";
// The maker's services: the version catalogue's API and the backend of crash analysis and the
// mod blacklist. Defaults of their endpoints.
inline constexpr std::string_view maker_api_address = "https://api.ruvo.example";
inline constexpr std::string_view maker_backend_address = "https://backend.ruvo.example";

}  // namespace ruvo::core
