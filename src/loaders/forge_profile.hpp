#pragma once
// What a Forge or NeoForge installer says about itself: its install profile (libraries, data
// values, processors) and the loader's version JSON, as far as the installation reads them, and
// where each library lives and comes from.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/schema.hpp"
#include "core/result.hpp"
#include "versions/records/version.hpp"

namespace ruvo::loaders {

// One value of the profile's `data`; only the client side is read.
using SidedData = versions::SidedData;

// One install step: a Java program from the libraries folder.
struct Processor {
    std::string jar;                             // maven coordinate
    std::vector<std::string> classpath;          // maven coordinates
    std::vector<std::string> args;               // argument templates
    std::map<std::string, std::string> outputs;  // file template -> SHA-1 template
    std::optional<std::vector<std::string>> sides;
    bool operator==(const Processor&) const = default;
};

// Empty texts mean something: no path (derive it from the name), no download, no checksum.
struct ProfileArtifact {
    std::string path;
    std::string url;
    std::string sha1;
    bool operator==(const ProfileArtifact&) const = default;
};

struct ProfileDownloads {
    std::optional<ProfileArtifact> artifact;
    bool operator==(const ProfileDownloads&) const = default;
};

struct ProfileLibrary {
    std::string name;  // maven coordinate
    std::optional<ProfileDownloads> downloads;
    std::optional<std::string> url;  // base of a maven repository
    bool operator==(const ProfileLibrary&) const = default;
};

struct InstallProfile {
    std::optional<std::string> json;  // entry holding the version JSON, leading "/" allowed
    std::map<std::string, SidedData> data;
    std::vector<Processor> processors;
    std::vector<ProfileLibrary> libraries;
    // Only its presence matters: it marks the old installer format.
    std::optional<nlohmann::ordered_json> version_info;
    bool operator==(const InstallProfile&) const = default;
};

// The loader's version JSON; the launch reads the rest of it later.
struct VersionJsonLibraries {
    std::string id;
    std::vector<ProfileLibrary> libraries;
    bool operator==(const VersionJsonLibraries&) const = default;
};

// Where one library lives under the libraries folder and where it comes from.
struct LibrarySource {
    std::string path;  // "/" separated, relative
    std::string url;   // may be empty: no download
    std::string sha1;  // may be empty: no checksum
    bool operator==(const LibrarySource&) const = default;
};

constexpr auto json_fields(json::For<Processor>) {
    using json::field;
    return json::record<Processor>("Processor", field("jar", &Processor::jar),
                                   field("classpath", &Processor::classpath).or_empty(),
                                   field("args", &Processor::args).or_empty(),
                                   field("outputs", &Processor::outputs).or_empty(),
                                   field("sides", &Processor::sides))
        .object_only();
}

constexpr auto json_fields(json::For<ProfileArtifact>) {
    using json::field;
    return json::record<ProfileArtifact>("ProfileArtifact", field("path", &ProfileArtifact::path).or_empty(),
                                         field("url", &ProfileArtifact::url).or_empty(),
                                         field("sha1", &ProfileArtifact::sha1).or_empty())
        .object_only();
}

constexpr auto json_fields(json::For<ProfileDownloads>) {
    return json::record<ProfileDownloads>("ProfileDownloads", json::field("artifact", &ProfileDownloads::artifact))
        .object_only();
}

constexpr auto json_fields(json::For<ProfileLibrary>) {
    using json::field;
    return json::record<ProfileLibrary>("ProfileLibrary", field("name", &ProfileLibrary::name),
                                        field("downloads", &ProfileLibrary::downloads),
                                        field("url", &ProfileLibrary::url))
        .object_only();
}

constexpr auto json_fields(json::For<InstallProfile>) {
    using json::field;
    using P = InstallProfile;
    return json::record<P>("InstallProfile", field("json", &P::json), field("data", &P::data).or_empty(),
                           field("processors", &P::processors).or_empty(),
                           field("libraries", &P::libraries).or_empty(),
                           field("versionInfo", &P::version_info))
        .object_only();
}

constexpr auto json_fields(json::For<VersionJsonLibraries>) {
    using json::field;
    return json::record<VersionJsonLibraries>("VersionJsonLibraries", field("id", &VersionJsonLibraries::id),
                                              field("libraries", &VersionJsonLibraries::libraries).or_empty())
        .object_only();
}

// Where a library named only by its coordinate comes from when it names no repository.
inline constexpr std::string_view default_library_base = "https://libraries.minecraft.net/";

// The reader's text on failure ("missing field `jar` at line 3 column 5").
Result<InstallProfile> read_install_profile(std::string_view text);
Result<VersionJsonLibraries> read_version_json_libraries(std::string_view text);

// Where a library lives and comes from: the artifact's own path, URL and SHA-1 when it has an
// artifact, else the maven path of its name under its repository (or the public library server).
// Nothing when no safe relative path results; every user then skips the library.
std::optional<LibrarySource> library_url(const ProfileLibrary& library);

}  // namespace ruvo::loaders
