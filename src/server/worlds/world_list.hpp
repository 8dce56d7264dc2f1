#pragma once
// The server's worlds as the front end lists them: every world folder directly in the server
// folder, and the active world even before the server generated it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "core/result.hpp"

namespace ruvo::server {

struct WorldSummary {
    std::string id;
    std::string name;
    bool active = false;
    bool generated = false;
    std::optional<std::string> seed;
    std::optional<std::int32_t> data_version;
    std::optional<std::string> minecraft_version;
    std::optional<std::int32_t> min_y;
    std::optional<std::int32_t> height;

    bool operator==(const WorldSummary&) const = default;
};

constexpr auto json_fields(json::For<WorldSummary>) {
    return json::record<WorldSummary>("WorldSummary",
                                      json::field("id", &WorldSummary::id),
                                      json::field("name", &WorldSummary::name),
                                      json::field("active", &WorldSummary::active),
                                      json::field("generated", &WorldSummary::generated),
                                      json::field("seed", &WorldSummary::seed),
                                      json::field("data_version", &WorldSummary::data_version),
                                      json::field("minecraft_version", &WorldSummary::minecraft_version),
                                      json::field("min_y", &WorldSummary::min_y),
                                      json::field("height", &WorldSummary::height))
        .object_only();
}

// Read only; active first, then by name bytes, otherwise in listing order.
Result<std::vector<WorldSummary>> list_worlds(const std::filesystem::path& server_dir);

}  // namespace ruvo::server
