// The world metadata reader over hostile NBT: the walk either fails with one of its texts or
// yields values within its limits, and reading the same bytes twice gives the same result.

#include <string>

#include "fuzz_support.hpp"
#include "server/worlds/nbt_walk.hpp"
#include "server/worlds/world_metadata.hpp"

namespace {

using ruvo::server::NbtKind;
using ruvo::server::WorldMetadata;

bool same(const WorldMetadata& a, const WorldMetadata& b) {
    return a.level_name == b.level_name && a.seed == b.seed && a.data_version == b.data_version &&
           a.game_rules == b.game_rules;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the file kind and whether the rest is inflated NBT or a gzip stream.
    const std::uint8_t mode = data[0];
    const auto kind = static_cast<NbtKind>(mode % 3);
    const std::string_view bytes = ruvo::fuzz::as_text(data + 1, size - 1);
    const bool compressed = (mode & 0x80) != 0;
    WorldMetadata first, second;
    const auto read = [&](WorldMetadata& into) {
        return compressed ? ruvo::server::read_nbt_bytes(bytes, kind, into) : ruvo::server::walk_nbt(bytes, kind, into);
    };
    const auto one = read(first);
    const auto two = read(second);
    ruvo::fuzz::require(one.has_value() == two.has_value(), "the same verdict twice");
    if (!one) {
        ruvo::fuzz::require(one.error() == two.error(), "the same text twice", one.error());
        return 0;
    }
    ruvo::fuzz::require(same(first, second), "the same values twice");
    for (const auto& [name, value] : first.game_rules) {
        ruvo::fuzz::require(!name.empty() || kind == NbtKind::rules, "a rule has a name outside game_rules.dat");
        ruvo::fuzz::require(name.size() <= 127 && value.size() <= 127, "rule limits", name);
    }
    return 0;
}
