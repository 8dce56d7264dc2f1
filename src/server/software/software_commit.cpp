#include <array>

#include "core/paths.hpp"
#include "server/extensions/extension_records.hpp"
#include "server/files/atomic_write.hpp"
#include "server/files/bounded_read.hpp"
#include "server/software/server_paths.hpp"
#include "server/software/software_install.hpp"
#include "server/software/software_worlds.hpp"
#include "server/worlds/file_presence.hpp"
#include "server/worlds/world_record.hpp"

namespace ruvo::server::software {

namespace {

struct KeptFile {
    std::filesystem::path path;
    std::string bytes;
};

// The selected world's record as it was, for putting back; none when there is none to keep.
std::optional<KeptFile> keep_world_record(const std::filesystem::path& server_dir) {
    auto world = resolve_property_path(server_dir);
    if (!world) return std::nullopt;
    const auto file = *world / world_record_file;
    if (!has_metadata(file)) return std::nullopt;
    auto bytes = read_server_file_bounded(file, world_record_limit);
    if (!bytes) return std::nullopt;
    return KeptFile{file, std::move(*bytes)};
}

}  // namespace

bool is_server_software(std::string_view engine) {
    constexpr std::array<std::string_view, 6> known{"vanilla", "paper", "spigot", "fabric", "forge", "neoforge"};
    return std::find(known.begin(), known.end(), engine) != known.end();
}

Result<void> check_extensions_for_engine(const std::filesystem::path& server_dir, std::string_view engine) {
    auto records = load_extension_records(server_dir);
    if (!records) return fail(std::move(records.error()));
    for (const auto& record : *records) {
        if (record.kind != "datapack" && record.engine != engine) return fail(std::string(foreign_extensions_text));
    }
    return {};
}

Result<void> commit_server_software(const std::filesystem::path& server_dir, const ServerConfig& config,
                                    const std::optional<std::string>& world_id) {
    const auto properties_path = server_dir / "server.properties";
    auto properties = read_server_file_bounded(properties_path, commit_properties_limit);
    if (!properties) return fail(std::move(properties.error()));
    const auto record = world_id ? std::nullopt : keep_world_record(server_dir);
    if (auto world = update_world_for_software(server_dir, world_id, config.engine); !world) return world;
    auto written = write_server_config(server_dir, config);
    if (!written) {
        (void)write_server_file_atomic(properties_path, *properties);
        if (record) (void)write_server_file_atomic(record->path, record->bytes);
    }
    return written;
}

}  // namespace ruvo::server::software
