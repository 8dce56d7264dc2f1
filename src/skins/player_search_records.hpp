#pragma once
// What the player search reads of the Mojang API's name look-up and of the textures payload
// inside the session server's profile (public_profiles.hpp). The head look-up reads the payload
// into records of its own (skin_head_records.hpp), keeping less.

#include <optional>
#include <string>
#include <string_view>

#include "core/json/schema.hpp"
#include "core/result.hpp"

namespace ruvo::skins::search {

struct UsernameLookup {
    std::string id;  // 32 hex digits, no dashes, used as written
    std::string name;

    bool operator==(const UsernameLookup&) const = default;
};

struct TextureMetadata {
    std::optional<std::string> model;  // "slim" for the slim-arm model
};

struct TextureEntry {
    std::string url;
    std::optional<TextureMetadata> metadata;
};

struct TexturesRoot {
    std::optional<TextureEntry> skin;
    std::optional<TextureEntry> cape;
};

struct TexturesPayload {
    std::optional<TexturesRoot> textures;
};

constexpr auto json_fields(json::For<UsernameLookup>) {
    using json::field;
    return json::record<UsernameLookup>("UsernameLookup", field("id", &UsernameLookup::id),
                                        field("name", &UsernameLookup::name))
        .object_only();
}

constexpr auto json_fields(json::For<TextureMetadata>) {
    return json::record<TextureMetadata>("TextureMetadata", json::field("model", &TextureMetadata::model))
        .object_only();
}

constexpr auto json_fields(json::For<TextureEntry>) {
    using json::field;
    return json::record<TextureEntry>("TextureEntry", field("url", &TextureEntry::url),
                                      field("metadata", &TextureEntry::metadata))
        .object_only();
}

constexpr auto json_fields(json::For<TexturesRoot>) {
    using json::field;
    return json::record<TexturesRoot>("TexturesRoot", field("SKIN", &TexturesRoot::skin),
                                      field("CAPE", &TexturesRoot::cape))
        .object_only();
}

constexpr auto json_fields(json::For<TexturesPayload>) {
    return json::record<TexturesPayload>("TexturesPayload", json::field("textures", &TexturesPayload::textures))
        .object_only();
}

// Whole documents; errors end with " at line L column C". Defined in player_search_records.cpp.
Result<UsernameLookup> read_username_lookup(std::string_view text);
Result<TexturesPayload> read_textures_payload(std::string_view text);

// "slim" when the metadata names exactly that model, else "classic".
std::string skin_variant_of(const std::optional<TextureMetadata>& metadata);

}  // namespace ruvo::skins::search
