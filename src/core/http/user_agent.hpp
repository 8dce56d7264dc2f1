#pragma once
// The two User-Agent texts of the launcher.

#include <string>

namespace ruvo::core::http {

// "RUVO/0.19.3 (https://…)": set per request on requests to public services.
const std::string& public_user_agent();

// "RUDOVevuzeva/0.1 (https://…)": sent by every download client.
const std::string& download_user_agent();

}  // namespace ruvo::core::http
