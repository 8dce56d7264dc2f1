/*
 * Loads and stores a world's JSON record and classifies version texts. A world without a record is
 * a success holding an empty optional, so callers test the Result first and the optional second; a
 * failed read or parse is an error.
 */
#include "server/worlds/world_record.hpp"

#include <charconv>

#include "server/files/bounded_read.hpp"
#include "server/files/server_json.hpp"
#include "server/worlds/file_presence.hpp"

namespace ruvo::server {

Result<std::optional<WorldRecord>> read_world_record(const std::filesystem::path& world_dir) {
    const auto file = world_dir / world_record_file;
    if (!has_metadata(file)) return std::optional<WorldRecord>{};
    auto bytes = read_server_file_bounded(file, world_record_limit);
    if (!bytes) return fail(std::move(bytes.error()));
    auto record = json::read_text<WorldRecord>(*bytes);
    if (!record) return fail(json_error_text(std::move(record.error())));
    return std::optional<WorldRecord>(std::move(*record));
}

Result<void> write_world_records(const std::filesystem::path& path, const WorldRecord& record) {
    return write_server_json(path, record);
}

bool version_at_least_26(std::string_view version) {
    std::size_t start = 0;
    while (start <= version.size()) {
        const std::size_t dot = std::min(version.find('.', start), version.size());
        const std::string_view piece = version.substr(start, dot - start);
        std::uint32_t number = 0;
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
        // A piece counts only when it is a number to its last character; others are skipped.
        // "26.1" gives true, "1.21" stops at 1 and gives false, and "26w14a" has no numeric piece,
        // so it gives false.
        if (!piece.empty() && error == std::errc{} && end == piece.data() + piece.size()) return number >= 26;
        start = dot + 1;
    }
    return false;
}

}  // namespace ruvo::server
