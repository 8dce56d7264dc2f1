/*
 * Judges the name, seed, type and build range of a world against fixed limits.
 * validate_world_params refuses bad values, with one message covering name and seed and another
 * covering type and range. The two record_ functions adapt NBT values instead of refusing them: a
 * long name is cut, a bad seed dropped. Lengths are counted in Unicode scalar values, not bytes.
 */
#include "server/worlds/world_params.hpp"

#include <array>

#include "core/text/utf8.hpp"

namespace ruvo::server {

namespace {

// Tests decoded code points because bytes 0x80 to 0x9F also occur inside ordinary letters: "À" is
// stored as C3 80 but is no control character.
bool has_control_character(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto step = core::decode_utf8_step(text.substr(at));
        if (step.value <= 0x1F || (step.value >= 0x7F && step.value <= 0x9F)) return true;
        at += step.length;
    }
    return false;
}

bool seed_is_valid(std::string_view seed) {
    return core::count_scalar_values(seed) <= world_seed_max_chars && !has_control_character(seed);
}

bool is_multiple_of_16(std::int64_t value) { return value % 16 == 0; }

}  // namespace

Result<void> validate_world_params(std::string_view name, std::string_view seed, std::string_view world_type,
                                   std::int32_t min_y, std::int32_t height) {
    if (core::trim_white_space(name).empty() || core::count_scalar_values(name) > world_name_max_chars ||
        has_control_character(name) || !seed_is_valid(seed))
        return fail(std::string(world_name_seed_text));
    static constexpr std::array<std::string_view, 4> types = {"minecraft:normal", "minecraft:flat",
                                                              "minecraft:amplified", "minecraft:large_biomes"};
    bool known_type = false;
    for (const auto type : types) known_type = known_type || type == world_type;
    // The top edge, min_y + height, may reach 2032 at most: -64 + 384 = 320 passes, while min_y
    // 2016 leaves room for a height of 16 only.
    const bool range_ok = height >= 16 && height <= 4064 && min_y >= -2032 && min_y <= 2016 &&
                          is_multiple_of_16(min_y) && is_multiple_of_16(height) &&
                          std::int64_t(min_y) + height <= 2032;
    if (!known_type || !range_ok) return fail(std::string(world_height_text));
    return {};
}

std::string record_name_from_nbt(std::string_view name) {
    return std::string(core::truncate_scalar_values(name, world_name_max_chars));
}

std::string record_seed_from_nbt(std::string_view seed) { return seed_is_valid(seed) ? std::string(seed) : std::string(); }

}  // namespace ruvo::server
