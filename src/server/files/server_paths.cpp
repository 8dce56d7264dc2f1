/*
 * Turns server-relative text into a full path piece by piece, with each piece checked before the
 * next is added. The active world's folder takes the same way, with its name read from the server
 * properties first.
 */
#include "server/files/server_paths.hpp"

#include <system_error>

#include "core/names.hpp"
#include "core/paths.hpp"
#include "server/files/server_properties_read.hpp"

namespace ruvo::server {

Result<std::filesystem::path> resolve_server_path(const std::filesystem::path& base, std::string_view relative) {
    // Only "/" separates pieces below, so a backslash would end up inside one.
    if (relative.empty() || relative.size() > max_relative_path_bytes || relative.find('\\') != std::string_view::npos)
        return fail(std::string(invalid_relative_path_text));
    auto base_linked = core::is_reparse_point(base);
    if (!base_linked) return fail(std::move(base_linked.error()));
    if (*base_linked) return fail(std::string(linked_base_text));

    std::filesystem::path full = base;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = relative.find('/', start);
        // "world/data" gives "world", then "data". A leading, trailing or doubled slash gives an
        // empty piece, which goes to the name check like any other.
        const std::string_view piece = relative.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (auto valid = core::validate_server_file_name(piece); !valid) return fail(std::move(valid.error()));
        full /= std::string(piece);
        // Tested after each added piece, so a link halfway is refused before anything behind it is
        // looked at. A piece that does not exist yet has nothing to test.
        if (core::something_at(full)) {
            auto linked = core::is_reparse_point(full);
            if (!linked) return fail(std::move(linked.error()));
            if (*linked) return fail(std::string(linked_piece_text));
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return full;
}

Result<std::string> active_world_name(const std::filesystem::path& server_dir) {
    auto properties = read_server_properties(server_dir);
    if (!properties) return fail(std::move(properties.error()));
    const auto found = properties->find("level-name");
    // The default is for a missing key only; an empty value stays empty and goes to the check
    // below.
    std::string name = found == properties->end() ? "world" : found->second;
    if (auto valid = core::validate_server_file_name(name); !valid) return fail(std::move(valid.error()));
    return name;
}

Result<std::filesystem::path> resolve_property_path(const std::filesystem::path& server_dir) {
    auto name = active_world_name(server_dir);
    if (!name) return fail(std::move(name.error()));
    return resolve_server_path(server_dir, *name);
}

}  // namespace ruvo::server
