#pragma once
// What the head look-up reads of the own profile and of the textures payload inside the session
// server's profile (public_profiles.hpp): only the skin addresses. The player search reads the
// payload into records of its own (player_search_records.hpp).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/schema.hpp"
#include "core/result.hpp"

namespace ruvo::skins::head {

struct McSkinEntry {
    std::string url;
    std::string state;  // "ACTIVE" in any ASCII case marks the worn skin
};

struct McProfileSkins {
    std::vector<McSkinEntry> skins;
};

struct SkinTexture {
    std::string url;
};

struct TexturesRoot {
    std::optional<SkinTexture> skin;
};

struct TexturesPayload {
    std::optional<TexturesRoot> textures;
};

constexpr auto json_fields(json::For<McSkinEntry>) {
    using json::field;
    return json::record<McSkinEntry>("McSkinEntry", field("url", &McSkinEntry::url),
                                     field("state", &McSkinEntry::state))
        .object_only();
}

constexpr auto json_fields(json::For<McProfileSkins>) {
    return json::record<McProfileSkins>("McProfileSkins", json::field("skins", &McProfileSkins::skins))
        .object_only();
}

constexpr auto json_fields(json::For<SkinTexture>) {
    return json::record<SkinTexture>("SkinTexture", json::field("url", &SkinTexture::url)).object_only();
}

constexpr auto json_fields(json::For<TexturesRoot>) {
    return json::record<TexturesRoot>("TexturesRoot", json::field("SKIN", &TexturesRoot::skin)).object_only();
}

constexpr auto json_fields(json::For<TexturesPayload>) {
    return json::record<TexturesPayload>("TexturesPayload", json::field("textures", &TexturesPayload::textures))
        .object_only();
}

// Whole documents; errors end with " at line L column C". Defined in skin_head_records.cpp.
Result<McProfileSkins> read_profile_skins(std::string_view text);
Result<TexturesPayload> read_textures_payload(std::string_view text);

}  // namespace ruvo::skins::head
