/*
 * Lays out a server folder on disk for tests: configuration, properties, a jar, and worlds with or
 * without a record. The constructors write the first three, and each can be rewritten later
 * through the same methods. Those methods are const because they change the disk and not the
 * object. A failed server write or read throws, so a broken setup is not mistaken for a test
 * result. The TempDir is held by reference and must outlive the object.
 */
#include "worlds_server_fixture.hpp"

#include <algorithm>

#include "server/config/server_config.hpp"
#include "server/files/server_properties.hpp"
#include "server/files/server_properties_read.hpp"
#include "support/zip_fixtures.hpp"
#include "worlds_nbt_fixtures.hpp"

namespace ruvo::test {

LocalServerFolder::LocalServerFolder(const TempDir& temp, std::string version, std::string engine)
    : temp_(temp), dir_(temp.path() / "servers" / "local") {
    std::filesystem::create_directories(dir_);
    configure(version, engine);
    properties({{"motd", "A test server"}, {"level-seed", "old-seed"}, {"level-type", "minecraft:flat"}});
    server_jar({});
}

// Only the server folder moves to dir; the jars are still built in temp before being copied over.
LocalServerFolder::LocalServerFolder(const TempDir& temp, std::filesystem::path dir) : temp_(temp), dir_(std::move(dir)) {
    std::filesystem::create_directories(dir_);
    configure("1.21.4", "vanilla");
    properties({{"motd", "A test server"}});
    server_jar({});
}

void LocalServerFolder::configure(std::string_view version, std::string_view engine) const {
    server::ServerConfig config;
    config.name = "Test server";
    config.version = std::string(version);
    config.memory_mb = 2048;
    config.java_major = 21;
    // Forty hex digits, the length of a SHA-1, but not computed from the jar that server_jar
    // writes.
    config.jar_sha1 = std::string(40, 'a');
    config.port = 25565;
    config.engine = std::string(engine);
    if (auto written = server::write_server_config(dir_, config); !written) throw std::runtime_error(written.error());
}

void LocalServerFolder::properties(const std::map<std::string, std::string>& values) const {
    if (auto written = server::write_server_properties(dir_, values); !written) throw std::runtime_error(written.error());
}

std::map<std::string, std::string> LocalServerFolder::properties() const {
    auto read = server::read_server_properties(dir_);
    if (!read) throw std::runtime_error(read.error());
    return *read;
}

void LocalServerFolder::server_jar(const ServerJarData& data) const {
    // Removing an absent file is not an error, so the first call from a constructor works too.
    std::filesystem::remove(dir_ / "server.jar");
    // The bundler branch picks these by index, so version.json must stay first and the dimension
    // second.
    const std::vector<PyEntry> assets = {{"version.json", data.version.dump()},
                                         {"data/minecraft/dimension_type/overworld.json", std::string(overworld_json)}};
    if (!data.bundler) {
        std::filesystem::copy_file(python_zip(temp_, "plain-server.jar", assets), dir_ / "server.jar",
                                   std::filesystem::copy_options::overwrite_existing);
        return;
    }
    // The dimension goes only into the nested jar and version.json only into the outer one, so a
    // reader has to open both to find everything.
    const auto nested = python_zip(temp_, "nested-server.jar", {assets[1], {"net/minecraft/Main.class", "cafe"}});
    const auto outer = python_zip(temp_, "bundler.jar",
                                  {assets[0], {"META-INF/versions/1.21.4/server-1.21.4.jar", TempDir::read(nested)}});
    std::filesystem::copy_file(outer, dir_ / "server.jar", std::filesystem::copy_options::overwrite_existing);
}

std::filesystem::path LocalServerFolder::world(std::string_view folder, std::string_view level_name, int data_version,
                                               std::optional<std::int64_t> seed) const {
    using Json = nlohmann::ordered_json;
    Json data = {{"LevelName", {{"type", "string"}, {"value", level_name}}},
                 {"DataVersion", {{"type", "int"}, {"value", data_version}}}};
    if (seed) {
        // The long is written as two signed 32-bit halves, high half first: 7 becomes [0, 7] and
        // -2 becomes [-1, -2]. Without a seed the tag is left out entirely.
        const auto wide = std::uint64_t(*seed);
        data["RandomSeed"] = {{"type", "long"},
                              {"value", Json::array({std::int32_t(std::uint32_t(wide >> 32)), std::int32_t(std::uint32_t(wide))})}};
    }
    const auto path = dir_ / folder;
    write_nbt_with_peer(path / "level.dat", level_dat_root(data));
    return path;
}

void LocalServerFolder::record(std::string_view folder, const server::WorldRecord& record) const {
    // Lets a record be written without calling world() first; such a folder has no level.dat.
    std::filesystem::create_directories(dir_ / folder);
    if (auto written = server::write_world_records(dir_ / folder / server::world_record_file, record); !written)
        throw std::runtime_error(written.error());
}

std::vector<std::string> files_below(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (!entry.is_directory()) out.push_back(entry.path().lexically_relative(folder).generic_string());
    // Directory iteration has no fixed order, so sorting is what makes the list comparable.
    std::ranges::sort(out);
    return out;
}

}  // namespace ruvo::test
