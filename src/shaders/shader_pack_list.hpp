#pragma once
// The shader packs of a game folder as the front end lists them: zip files and folders in its
// shaderpacks folder, each with its title, size, local cover and whether it is the chosen one.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"
#include "core/result.hpp"

namespace ruvo::shaders {

struct ShaderPack {
    std::string name;   // the entry's name as the folder spells it
    std::string title;  // the name's stem
    std::optional<std::string> cover_png_base64;
    std::uint64_t bytes = 0;
    bool active = false;

    bool operator==(const ShaderPack&) const = default;
};

struct ShaderPackList {
    std::vector<ShaderPack> shaders;
    std::optional<std::string> active_name;
    std::optional<std::string> notice;  // only an import of several paths fills it

    bool operator==(const ShaderPackList&) const = default;
};

constexpr auto json_fields(json::For<ShaderPack>) {
    using json::field;
    return json::record<ShaderPack>("ShaderPack", field("name", &ShaderPack::name), field("title", &ShaderPack::title),
                                    field("coverPngBase64", &ShaderPack::cover_png_base64),
                                    field("bytes", &ShaderPack::bytes), field("active", &ShaderPack::active));
}

constexpr auto json_fields(json::For<ShaderPackList>) {
    using json::field;
    return json::record<ShaderPackList>("ShaderPackList", field("shaders", &ShaderPackList::shaders),
                                        field("activeName", &ShaderPackList::active_name),
                                        field("notice", &ShaderPackList::notice));
}

inline constexpr std::string_view invalid_shader_name_text = "Invalid shader pack name.";

// <game dir>/shaderpacks
std::filesystem::path shader_folder(const std::filesystem::path& game_dir);

// Whether a name ends in ".zip", the four characters in any ASCII case.
bool has_zip_extension(std::string_view name);

// The name without its last dot and what follows ("BSL_v8.2" gives "BSL_v8").
std::string pack_title(std::string_view name);

// Reads the folder afresh; a missing folder lists empty, one that cannot be read is its system
// error. Links, invalid names and files that are no zip are left out. "notice" is always null.
Result<ShaderPackList> list_shader_packs_in(const std::filesystem::path& game_dir);

// The bytes of the files under a folder; links count 0 and unreadable entries 0. Saturates.
std::uint64_t folder_size(const std::filesystem::path& folder);

}  // namespace ruvo::shaders
