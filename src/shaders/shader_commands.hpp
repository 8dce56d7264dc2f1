#pragma once
// The shader commands that answer with the listing: list, delete, download, choose and clear.
// Each asks for the active game folder once, when it begins.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "shaders/shader_pack_list.hpp"

namespace ruvo::shaders {

Result<ShaderPackList> list_shader_packs();
Result<ShaderPackList> delete_shader_pack(std::string name);
// download_pack_file's texts are answered unchanged.
Result<ShaderPackList> download_shader_pack(std::string url, std::string file_name);
Result<ShaderPackList> set_active_shader(std::string name);
Result<ShaderPackList> clear_active_shader();

// The same with the game folder given.
Result<ShaderPackList> delete_shader_pack_in(const std::filesystem::path& game_dir, std::string_view name);
Result<ShaderPackList> set_active_shader_in(const std::filesystem::path& game_dir, std::string_view name);

}  // namespace ruvo::shaders
