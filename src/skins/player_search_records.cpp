/*
 * Reads the player search's two JSON records and picks the arm model from a skin's metadata.
 */
#include "skins/player_search_records.hpp"

#include "core/json/json.hpp"

namespace ruvo::skins::search {

Result<UsernameLookup> read_username_lookup(std::string_view text) {
    return json::read_text<UsernameLookup>(text, json::DepthLimit::whole_document);
}

Result<TexturesPayload> read_textures_payload(std::string_view text) {
    return json::read_text<TexturesPayload>(text, json::DepthLimit::whole_document);
}

std::string skin_variant_of(const std::optional<TextureMetadata>& metadata) {
    // Absent metadata, an absent model and another spelling such as "Slim" all give "classic".
    return metadata && metadata->model == "slim" ? "slim" : "classic";
}

}  // namespace ruvo::skins::search
