/*
 * Builds NBT test data in two ways: a JSON tree is piped through an external Node script that
 * writes the file, and NbtBytes appends raw bytes to one growing string. Its wider integer calls
 * split the value and chain down to byte(), so numbers come out high byte first.
 */
#include "worlds_nbt_fixtures.hpp"

#include <stdexcept>

#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {

void write_nbt_with_peer(const std::filesystem::path& file, const nlohmann::ordered_json& root) {
    std::filesystem::create_directories(file.parent_path());
    const auto input = file.string() + ".json";
    {
        std::FILE* out = std::fopen(input.c_str(), "wb");
        const std::string text = root.dump();
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
    // The three paths arrive as $0, $1 and $2, so spaces or quotes in them are not reparsed by the
    // shell.
    run_tool_ok({"sh", "-c", "exec node \"$0\" \"$1\" < \"$2\"", RUVO_NBT_PEER, file.string(), input});
    std::filesystem::remove(input);
}

nlohmann::ordered_json level_dat_root(const nlohmann::ordered_json& data_members) {
    return {{"type", "compound"},
            {"name", ""},
            {"value", {{"Data", {{"type", "compound"}, {"value", data_members}}}}}};
}

NbtBytes& NbtBytes::byte(std::uint8_t value) {
    bytes_ += char(value);
    return *this;
}
// u16(0x1234) appends 0x12, then 0x34.
NbtBytes& NbtBytes::u16(std::uint16_t value) { return byte(std::uint8_t(value >> 8)).byte(std::uint8_t(value)); }
NbtBytes& NbtBytes::u32(std::uint32_t value) { return u16(std::uint16_t(value >> 16)).u16(std::uint16_t(value)); }
NbtBytes& NbtBytes::u64(std::uint64_t value) { return u32(std::uint32_t(value >> 32)).u32(std::uint32_t(value)); }
NbtBytes& NbtBytes::text(std::string_view value) {
    // The length is in bytes and must fit 16 bits, so at most 65535.
    u16(std::uint16_t(value.size()));
    bytes_ += value;
    return *this;
}
NbtBytes& NbtBytes::named(std::uint8_t type, std::string_view name) { return byte(type).text(name); }
NbtBytes& NbtBytes::raw(std::string_view bytes) {
    bytes_ += bytes;
    return *this;
}

}  // namespace ruvo::test
