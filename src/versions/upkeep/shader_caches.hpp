#pragma once
// The shader caches that GPU drivers keep. Emptying them makes the drivers compile the game's
// shaders afresh, which cures some broken-graphics reports after driver updates.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace ruvo::versions {

// Mesa's caches and NVIDIA's GL cache under the XDG cache folder ($XDG_CACHE_HOME when set to an
// absolute path, else ~/.cache), then NVIDIA's older ~/.nv/GLCache. Nothing without either base.
std::vector<std::filesystem::path> gpu_shader_cache_folders();

// Empties each of `folders` that is a folder (not a link), one try per item, failures ignored;
// the folders stay. The number of folders from which at least one item was removed.
std::uint64_t clear_gpu_shader_caches(const std::vector<std::filesystem::path>& folders);
std::uint64_t clear_gpu_shader_caches();

}  // namespace ruvo::versions
