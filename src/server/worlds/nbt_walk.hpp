#pragma once
// The single forward walk over inflated NBT bytes: no tree is built, only the few values the
// world parts need are kept.

#include <string_view>

#include "core/result.hpp"
#include "server/worlds/world_metadata.hpp"

namespace ruvo::server {

inline constexpr std::uint32_t nbt_tag_budget = 2000000;
inline constexpr std::uint32_t nbt_max_elements = 2000000;
inline constexpr unsigned nbt_max_depth = 48;

// `inflated` starts with the root tag's type byte; bytes after the root compound are ignored.
Result<void> walk_nbt(std::string_view inflated, NbtKind kind, WorldMetadata& metadata);

}  // namespace ruvo::server
