/*
 * Joins JSON values to the file functions: the writers end in write_json_value and so in an atomic
 * replacement, and the readers go through read_server_data_file, which keeps an absent file apart
 * from a failed read.
 */
#include "server/files/server_json.hpp"

#include <sys/stat.h>

#include "core/json/dump.hpp"
#include "server/files/atomic_write.hpp"
#include "server/files/bounded_read.hpp"

namespace ruvo::server {

Result<void> write_json_value(const std::filesystem::path& path, const nlohmann::ordered_json& value) {
    return write_server_file_atomic(path, json::dump_pretty(value));
}

Result<void> write_rules_json(const std::filesystem::path& path, const StringMap& values) {
    return write_server_json(path, values);
}

Result<StringMap> read_server_json_bounded(const std::filesystem::path& path) {
    return read_server_data<StringMap>(path);
}

Result<void> write_owner_initialized(const std::filesystem::path& path) {
    return write_json_value(path, true);
}

Result<std::optional<std::string>> read_server_data_file(const std::filesystem::path& path) {
    struct stat info{};
    // Missing, or not ours to look at: either way there is nothing to read yet.
    if (::stat(path.c_str(), &info) != 0) return std::optional<std::string>();
    auto bytes = read_server_file_bounded(path, server_data_limit);
    // Once stat has succeeded, a failed read is an error. Giving none instead would let
    // read_server_data return an empty value for a file that has content.
    if (!bytes) return fail(std::move(bytes.error()));
    return std::optional<std::string>(std::move(*bytes));
}

}  // namespace ruvo::server
