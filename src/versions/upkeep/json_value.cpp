/*
 * Turns an unreadable file, broken JSON and a member of another type alike into an empty optional,
 * so callers need a single test.
 */
#include "versions/upkeep/json_value.hpp"

#include "core/read_file.hpp"

namespace ruvo::versions {

std::optional<nlohmann::json> read_json_value(const std::filesystem::path& file) {
    auto bytes = core::read_file_bytes(file);
    if (!bytes) return std::nullopt;
    // The false turns parse exceptions off; bad input gives a discarded value, tested next.
    auto parsed = nlohmann::json::parse(*bytes, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

std::optional<std::string> string_member(const nlohmann::json& value, const char* name) {
    if (!value.is_object()) return std::nullopt;
    const auto member = value.find(name);
    if (member == value.end() || !member->is_string()) return std::nullopt;
    return member->get<std::string>();
}

}  // namespace ruvo::versions
