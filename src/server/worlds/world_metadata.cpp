/*
 * Collects a Java world's metadata from its gzip-compressed NBT files. Each file is read under a
 * size limit, inflated under a second one and walked into the same metadata object, so later files
 * add to what level.dat supplied. level.dat is required; the game rules and generation settings
 * are optional and looked for in two places.
 */
#include "server/worlds/world_metadata.hpp"

#include <array>
#include <system_error>

#include <zlib.h>

#include "core/paths.hpp"
#include "server/files/bounded_read.hpp"
#include "server/files/server_paths.hpp"
#include "server/worlds/file_presence.hpp"
#include "server/worlds/nbt_walk.hpp"

namespace ruvo::server {

namespace {

constexpr std::string_view not_java_world_text = "World metadata is not a valid Java world.";

// One gzip stream through a 32 KiB window; output stops one byte past the limit so that an
// oversized file is told apart from one of exactly the limit.
Result<std::string> inflate_gzip(std::string_view compressed) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib accept a gzip wrapper only, so raw or zlib-wrapped
    // data fails as not a Java world.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return fail(std::string(not_java_world_text));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    std::string out;
    std::array<char, 32768> window{};
    int status = Z_OK;
    // Still runs at exactly the limit, so that a stream ending there can reach its end marker and
    // be accepted.
    while (status != Z_STREAM_END && out.size() <= nbt_inflated_limit) {
        stream.next_out = reinterpret_cast<Bytef*>(window.data());
        stream.avail_out = static_cast<uInt>(window.size());
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) break;
        const std::size_t produced = window.size() - stream.avail_out;
        // At least 1 here, because the loop condition holds. With 10 bytes left to the limit and a
        // full window produced, room is 11 and the output ends one past the limit.
        const std::size_t room = nbt_inflated_limit + 1 - out.size();
        out.append(window.data(), std::min(produced, room));
        if (status == Z_OK && produced == 0 && stream.avail_in == 0) {
            status = Z_BUF_ERROR;  // the input ended inside the stream
            break;
        }
    }
    // The loop leaves by break rather than return, so zlib's state is released on success and
    // failure alike.
    inflateEnd(&stream);
    // Tested before the status, since an oversized stream usually stops with Z_OK and would
    // otherwise be reported as invalid.
    if (out.size() > nbt_inflated_limit) return fail("World metadata exceeds its size limit.");
    if (status != Z_STREAM_END) return fail(std::string(not_java_world_text));
    return out;
}

}  // namespace

Result<void> read_nbt_bytes(std::string_view compressed, NbtKind kind, WorldMetadata& metadata) {
    auto inflated = inflate_gzip(compressed);
    if (!inflated) return fail(std::move(inflated.error()));
    return walk_nbt(*inflated, kind, metadata);
}

// Refuses a link before opening the file, then caps the compressed size; the inflated size is
// capped separately.
Result<void> read_nbt_file(const std::filesystem::path& file, NbtKind kind, WorldMetadata& metadata) {
    auto linked = core::is_reparse_point(file);
    if (!linked) return fail(std::move(linked.error()));
    if (*linked) return fail("Linked world metadata is not supported.");
    auto bytes = read_server_file_bounded(file, nbt_file_limit);
    if (!bytes) return fail(std::move(bytes.error()));
    return read_nbt_bytes(*bytes, kind, metadata);
}

Result<WorldMetadata> read_world_metadata(const std::filesystem::path& world_dir) {
    WorldMetadata metadata;
    if (auto level = read_nbt_file(world_dir / "level.dat", NbtKind::level, metadata); !level)
        return fail(std::move(level.error()));
    static constexpr std::array<std::string_view, 2> folders = {"dimensions/minecraft/overworld/data/minecraft",
                                                                "data/minecraft"};
    static constexpr std::array<std::pair<std::string_view, NbtKind>, 2> files = {
        std::pair{std::string_view("game_rules.dat"), NbtKind::rules},
        std::pair{std::string_view("world_gen_settings.dat"), NbtKind::generation}};
    // For each file the first folder that has it wins, so a copy under dimensions hides one under
    // data/minecraft. A file found but unreadable fails the call instead of trying the next
    // folder, and one found in neither is simply skipped.
    for (const auto& [name, kind] : files) {
        for (const auto folder : folders) {
            auto path = resolve_server_path(world_dir, std::string(folder) + "/" + std::string(name));
            if (!path) return fail(std::move(path.error()));
            if (!has_metadata(*path)) continue;
            if (auto read = read_nbt_file(*path, kind, metadata); !read) return fail(std::move(read.error()));
            break;
        }
    }
    return metadata;
}

}  // namespace ruvo::server
