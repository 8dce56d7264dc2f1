#pragma once
// The signed-in player who owns the local server: the active account of the account store, as
// far as the server's player lists need it. Tokens never leave the account store this way.

#include <optional>
#include <string>

#include "core/app_handle.hpp"
#include "core/result.hpp"

namespace ruvo::server {

struct OwnerProfile {
    std::string id;        // the Minecraft profile UUID as stored
    std::string username;  // the Minecraft user name
    bool operator==(const OwnerProfile&) const = default;
};

// The first account whose id equals the active id; none when no account is active or none has
// that id. A store that cannot be read gives its error text.
Result<std::optional<OwnerProfile>> active_owner_profile(const core::AppHandle& app);

}  // namespace ruvo::server
