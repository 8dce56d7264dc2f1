#pragma once
// The single-player worlds of a game folder (`saves/<world>` with a `level.dat` file) and the
// datapack archives in each world's `datapacks` folder.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/schema.hpp"
#include "core/result.hpp"

namespace ruvo::shaders {

struct ClientWorld {
    std::string id;    // the folder's name
    std::string name;  // the same: the level name inside level.dat is not read
    std::vector<std::string> datapacks;

    bool operator==(const ClientWorld&) const = default;
};

constexpr auto json_fields(json::For<ClientWorld>) {
    return json::record<ClientWorld>("ClientWorld", json::field("id", &ClientWorld::id),
                                     json::field("name", &ClientWorld::name),
                                     json::field("datapacks", &ClientWorld::datapacks));
}

inline constexpr std::string_view unknown_world_text = "Unknown world.";

// The worlds, the one whose level.dat changed last first (equal times keep the folder's order).
// Never fails: what cannot be read is left out.
std::vector<ClientWorld> list_client_worlds(const std::filesystem::path& game_dir);

// `saves/<id>` as joined, once the id is one safe name and the folder holds a level.dat file and
// lies inside the saves folder when resolved; else "Unknown world.".
Result<std::filesystem::path> client_world_dir(const std::filesystem::path& game_dir, std::string_view id);

// The archive names (".zip" in any case, files and folders alike) of the world's datapacks
// folder, sorted by their ASCII-lower-cased bytes; empty when the folder cannot be read.
std::vector<std::string> list_world_datapacks(const std::filesystem::path& world_dir);

// Deletes one archive file of a world.
Result<void> remove_client_datapack(const std::filesystem::path& game_dir, std::string_view world,
                                    std::string_view file_name);

// Command bodies, on the active game folder.
std::vector<ClientWorld> client_worlds();
Result<void> client_datapack_remove(std::string world, std::string filename);

}  // namespace ruvo::shaders
