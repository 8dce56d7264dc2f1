#pragma once
// Adding shader packs: files and folders chosen by path, or a zip dropped on the window as the
// raw body of a call. Nothing in the shader folder is ever overwritten.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/raw_request.hpp"
#include "core/result.hpp"
#include "shaders/shader_pack_list.hpp"

namespace ruvo::shaders {

inline constexpr std::uint64_t max_dropped_pack_bytes = 512ull * 1024 * 1024;

// The name itself when free, else "Stem (n).ext" for the first free n from 2 on. A link of that
// name, even a dangling one, is never free.
std::filesystem::path unique_pack_destination(const std::filesystem::path& folder, std::string_view name);

// Files and folders, depth first; a link stops the copy and what came before it stays.
Result<void> copy_dir_tree(const std::filesystem::path& source, const std::filesystem::path& destination);

// Both import into the active game folder. A path that cannot be imported is skipped and its
// reason joins "notice"; the others are still imported.
Result<ShaderPackList> import_shader_packs(std::vector<std::string> paths);
Result<ShaderPackList> import_shader_pack_bytes(core::RawRequest request);

// The same with the game folder given.
Result<ShaderPackList> import_shader_packs_into(const std::filesystem::path& game_dir,
                                                const std::vector<std::string>& paths);
Result<ShaderPackList> import_shader_pack_bytes_into(const std::filesystem::path& game_dir,
                                                     const core::RawRequest& request);

}  // namespace ruvo::shaders
