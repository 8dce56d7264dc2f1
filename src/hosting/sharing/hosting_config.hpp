#pragma once
// The relay configuration a sharing session uses: from the three RUVO_LOCAL_HOSTING_ variables
// when any is present, else from the server's stored sharing setup, which must belong to the
// active account when it names one.

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "relay/relay_config.hpp"

namespace ruvo::hosting {

inline constexpr std::string_view environment_invalid_text =
    "The native relay environment settings are incomplete or invalid.";
inline constexpr std::string_view import_setup_text = "Import your RUVO sharing setup to connect to the public relay.";
inline constexpr std::string_view other_owner_text =
    "This address belongs to another Minecraft account. Choose an address for your active account.";

Result<relay::RelayConfig> resolve_hosting_config(const core::AppHandle& app);

}  // namespace ruvo::hosting
