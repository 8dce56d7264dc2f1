#pragma once
// NBT for the world tests: whole files written by prismarine-nbt (an independent writer), and
// hand-built byte strings for the hostile shapes no writer produces.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ruvo::test {

// Writes `root` (prismarine-nbt's own form of a root tag) gzipped to `file`.
void write_nbt_with_peer(const std::filesystem::path& file, const nlohmann::ordered_json& root);

// A prismarine root compound {"": {Data: {...}}} for level.dat.
nlohmann::ordered_json level_dat_root(const nlohmann::ordered_json& data_members);


// Big-endian NBT pieces.
class NbtBytes {
public:
    NbtBytes& byte(std::uint8_t value);
    NbtBytes& u16(std::uint16_t value);
    NbtBytes& u32(std::uint32_t value);
    NbtBytes& u64(std::uint64_t value);
    NbtBytes& text(std::string_view value);  // 16-bit length and bytes
    // A named tag's header: type byte and name.
    NbtBytes& named(std::uint8_t type, std::string_view name);
    NbtBytes& raw(std::string_view bytes);
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

}  // namespace ruvo::test
