#pragma once
// Modrinth's version documents as the server-extension code reads them: strictly typed, a key
// of the record given twice refuses the body, other keys are skipped. Read from the bytes of
// the answer, since a parsed value has already merged repeated keys.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"
#include "core/result.hpp"

namespace ruvo::server {

namespace modrinth {

struct File {
    std::string url;
    std::string filename;
    std::uint64_t size = 0;
    bool primary = false;
    std::map<std::string, std::string> hashes;  // a repeated key keeps its later value
};

struct Dependency {
    std::optional<std::string> project_id;
    std::optional<std::string> version_id;
    std::string dependency_type;
};

struct Version {
    std::string id;
    std::string project_id;
    std::string name;
    std::vector<std::string> game_versions;
    std::vector<std::string> loaders;
    std::optional<std::string> environment;
    std::vector<File> files;
    std::vector<Dependency> dependencies;
};

constexpr auto json_fields(json::For<File>) {
    return json::record<File>("File", json::field("url", &File::url),
                                      json::field("filename", &File::filename),
                                      json::field("size", &File::size),
                                      json::field("primary", &File::primary),
                                      json::field("hashes", &File::hashes))
        .object_only();
}

constexpr auto json_fields(json::For<Dependency>) {
    return json::record<Dependency>("Dependency",
                                            json::field("project_id", &Dependency::project_id),
                                            json::field("version_id", &Dependency::version_id),
                                            json::field("dependency_type", &Dependency::dependency_type))
        .object_only();
}

constexpr auto json_fields(json::For<Version>) {
    return json::record<Version>("Version", json::field("id", &Version::id),
                                         json::field("project_id", &Version::project_id),
                                         json::field("name", &Version::name),
                                         json::field("game_versions", &Version::game_versions),
                                         json::field("loaders", &Version::loaders),
                                         json::field("environment", &Version::environment),
                                         json::field("files", &Version::files),
                                         json::field("dependencies", &Version::dependencies).or_empty())
        .object_only();
}

}  // namespace modrinth

// One version document; the failure's own text is for logs, never for the user.
Result<modrinth::Version> read_modrinth_version(std::string_view body);
// A project's version listing, in document order; one bad version refuses the whole body.
Result<std::vector<modrinth::Version>> read_modrinth_version_list(std::string_view body);

}  // namespace ruvo::server
