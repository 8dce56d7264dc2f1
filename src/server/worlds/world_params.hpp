#pragma once
// The rules a world's name, seed, type and build range must follow, also for values that come
// from a world's own NBT, so that no record grows past what its reader takes.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::server {

inline constexpr std::size_t world_name_max_chars = 48;
inline constexpr std::size_t world_seed_max_chars = 128;
inline constexpr std::string_view world_name_seed_text =
    "Choose a world name (1–48 characters) and a seed of at most 128 characters.";
inline constexpr std::string_view world_height_text =
    "Build height must use multiples of 16 within Minecraft's dimension limits.";

Result<void> validate_world_params(std::string_view name, std::string_view seed, std::string_view world_type,
                                   std::int32_t min_y, std::int32_t height);

// A name read from NBT, cut to the 48 characters a name may have.
std::string record_name_from_nbt(std::string_view name);
// A seed read from NBT; one the rules refuse (too long, a control character) becomes empty.
std::string record_seed_from_nbt(std::string_view seed);

}  // namespace ruvo::server
