/*
 * Reads a session profile's JSON and gets its textures out in two steps: find the property by
 * name, then decode its base64.
 */
#include "skins/public_profiles.hpp"

#include "core/base64.hpp"
#include "core/json/json.hpp"

namespace ruvo::skins {

Result<SessionProfile> read_session_profile(std::string_view text) {
    return json::read_text<SessionProfile>(text, json::DepthLimit::whole_document);
}

std::optional<std::string> find_textures_property(std::vector<SessionProperty> properties) {
    for (auto& property : properties) {
        // Moving is fine because the list is this function's own; later duplicates are not looked
        // at.
        if (property.name == "textures") return std::move(property.value);
    }
    return std::nullopt;
}

Result<std::string> decode_textures_value(std::string_view value) { return core::decode_base64_explained(value); }

}  // namespace ruvo::skins
