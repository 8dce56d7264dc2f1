/*
 * Parses the own profile and the textures payload into the header's records, both with the
 * whole-document depth setting.
 */
#include "skins/skin_head_records.hpp"

#include "core/json/json.hpp"

namespace ruvo::skins::head {

Result<McProfileSkins> read_profile_skins(std::string_view text) {
    return json::read_text<McProfileSkins>(text, json::DepthLimit::whole_document);
}

Result<TexturesPayload> read_textures_payload(std::string_view text) {
    return json::read_text<TexturesPayload>(text, json::DepthLimit::whole_document);
}

}  // namespace ruvo::skins::head
