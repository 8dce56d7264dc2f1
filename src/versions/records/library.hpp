#pragma once
// The library records of a version record (and of a loader's version record): the jar by its
// maven name, its downloads, the rules that limit it to some systems, and old-style natives.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json/schema.hpp"

namespace ruvo::versions {

// One file of a library. An empty sha1 or url is allowed: the launch decides what it means.
struct LibraryArtifact {
    std::string path;  // relative to the libraries folder
    std::string sha1;
    std::string url;
    std::uint64_t size = 0;
    bool operator==(const LibraryArtifact&) const = default;
};

struct LibraryDownloads {
    std::optional<LibraryArtifact> artifact;
    std::optional<std::map<std::string, LibraryArtifact>> classifiers;
    bool operator==(const LibraryDownloads&) const = default;
};

struct OsRule {
    std::optional<std::string> name;
    bool operator==(const OsRule&) const = default;
};

struct Rule {
    std::string action;  // "allow" lets the library in; anything else keeps it out
    std::optional<OsRule> os;
    bool operator==(const Rule&) const = default;
};

struct Library {
    std::string name;  // group:artifact:version[:classifier]
    LibraryDownloads downloads;
    std::optional<std::vector<Rule>> rules;
    std::optional<std::map<std::string, std::string>> natives;  // system name -> classifier key
    bool operator==(const Library&) const = default;
};

constexpr auto json_fields(json::For<LibraryArtifact>) {
    using json::field;
    return json::record<LibraryArtifact>("LibraryArtifact", field("path", &LibraryArtifact::path),
                                         field("sha1", &LibraryArtifact::sha1).or_empty(),
                                         field("url", &LibraryArtifact::url).or_empty(),
                                         field("size", &LibraryArtifact::size).or_value(0))
        .object_only();
}

constexpr auto json_fields(json::For<LibraryDownloads>) {
    using json::field;
    return json::record<LibraryDownloads>("LibraryDownloads", field("artifact", &LibraryDownloads::artifact),
                                          field("classifiers", &LibraryDownloads::classifiers))
        .object_only();
}

constexpr auto json_fields(json::For<OsRule>) {
    return json::record<OsRule>("OsRule", json::field("name", &OsRule::name)).object_only();
}

constexpr auto json_fields(json::For<Rule>) {
    using json::field;
    return json::record<Rule>("Rule", field("action", &Rule::action), field("os", &Rule::os)).object_only();
}

constexpr auto json_fields(json::For<Library>) {
    using json::field;
    return json::record<Library>("Library", field("name", &Library::name),
                                 field("downloads", &Library::downloads).or_empty(),
                                 field("rules", &Library::rules), field("natives", &Library::natives))
        .object_only();
}

}  // namespace ruvo::versions
