#pragma once
// A small local server folder for the world tests: ruvo-server.json, server.properties, a
// server.jar with version.json and the overworld dimension type (plain or as a bundler), and
// worlds whose level.dat is written by prismarine-nbt.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "server/worlds/world_record.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::test {

inline constexpr std::string_view overworld_json =
    R"({"ultrawarm": false, "height": 384, "min_y": -64, "logical_height": 384, "natural": true, "ambient_light": 0.0})";

struct ServerJarData {
    nlohmann::ordered_json version = {{"id", "1.21.4"}, {"world_version", 4189},
                                      {"pack_version", {{"data_major", 61}, {"data_minor", 0}}}};
    bool bundler = false;  // the data in a server jar nested under META-INF/versions/
};

class LocalServerFolder {
public:
    explicit LocalServerFolder(const TempDir& temp, std::string version = "1.21.4", std::string engine = "vanilla");
    // The server folder at `dir` (an application data folder's "servers/local").
    LocalServerFolder(const TempDir& temp, std::filesystem::path dir);

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path operator/(std::string_view name) const { return dir_ / name; }

    void configure(std::string_view version, std::string_view engine) const;
    void properties(const std::map<std::string, std::string>& values) const;
    std::map<std::string, std::string> properties() const;
    void server_jar(const ServerJarData& data) const;

    // A world folder with a level.dat naming it and carrying a data version.
    std::filesystem::path world(std::string_view folder, std::string_view level_name = "Level",
                                int data_version = 4189, std::optional<std::int64_t> seed = 7) const;
    void record(std::string_view folder, const server::WorldRecord& record) const;

private:
    const TempDir& temp_;
    std::filesystem::path dir_;
};

// Every file below a folder, relative with "/", sorted.
std::vector<std::string> files_below(const std::filesystem::path& folder);

}  // namespace ruvo::test
