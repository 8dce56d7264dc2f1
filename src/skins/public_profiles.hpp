#pragma once
// What both public-profile readers share: the session server's profile record, its textures
// property and that property's base64. The texture addresses' upgrade to https is the own
// profile's (accounts/minecraft_profile.hpp).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/schema.hpp"
#include "core/result.hpp"

namespace ruvo::skins {

struct SessionProperty {
    std::string name;
    std::string value;  // for "textures": base64 of a textures payload
};

struct SessionProfile {
    std::vector<SessionProperty> properties;
};

constexpr auto json_fields(json::For<SessionProperty>) {
    using json::field;
    return json::record<SessionProperty>("SessionProperty", field("name", &SessionProperty::name),
                                         field("value", &SessionProperty::value))
        .object_only();
}

constexpr auto json_fields(json::For<SessionProfile>) {
    return json::record<SessionProfile>("SessionProfile", json::field("properties", &SessionProfile::properties))
        .object_only();
}

// The whole document; errors end with " at line L column C".
Result<SessionProfile> read_session_profile(std::string_view text);

// The value of the first property named exactly "textures", or none.
std::optional<std::string> find_textures_property(std::vector<SessionProperty> properties);

// Strict padded standard base64; the error names the offending byte and its offset.
Result<std::string> decode_textures_value(std::string_view value);

}  // namespace ruvo::skins
