#pragma once
// The launcher's JSON files in and around the server folder: written pretty (two-space indent,
// no final line feed) through write_server_file_atomic, read back whole up to 1 MiB.
//
//     write_server_json(dir / "ruvo-server.json", config);   // any record with json_fields
//     auto rules = read_server_json_bounded(dir / "ruvo-rules.json");

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "core/result.hpp"

namespace ruvo::server {

inline constexpr std::uint64_t server_data_limit = 1048576;
inline constexpr std::string_view unreadable_server_data_text = "Could not read server data: ";

using StringMap = std::map<std::string, std::string>;

// Any JSON value, such as the world-height datapack's files.
Result<void> write_json_value(const std::filesystem::path& path, const nlohmann::ordered_json& value);

// A record (or list of records) with a json_fields table, keys in the table's order.
template <class T>
Result<void> write_server_json(const std::filesystem::path& path, const T& value) {
    return write_json_value(path, json::to_json_value(value));
}

// ruvo-rules.json, ruvo-world-versions.json, ruvo-plan-runs.json: keys in byte order.
Result<void> write_rules_json(const std::filesystem::path& path, const StringMap& values);
// A string map file; a file whose attributes cannot be read (normally: a missing one) is empty.
Result<StringMap> read_server_json_bounded(const std::filesystem::path& path);

// ruvo-owner-initialized.json: the four bytes "true".
Result<void> write_owner_initialized(const std::filesystem::path& path);

// The file's bytes when the system can tell its attributes (following links), none otherwise.
Result<std::optional<std::string>> read_server_data_file(const std::filesystem::path& path);

// A data file parsed whole as T; a missing file gives an empty T.
template <class T>
Result<T> read_server_data(const std::filesystem::path& path) {
    auto bytes = read_server_data_file(path);
    if (!bytes) return fail(std::move(bytes.error()));
    if (!*bytes) return T{};
    auto value = json::read_text<T>(**bytes);
    if (!value) return fail(std::string(unreadable_server_data_text) + value.error());
    return value;
}

}  // namespace ruvo::server
