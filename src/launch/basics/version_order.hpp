#pragma once
// Library names and the order of version texts, shared by the class path and by the merging
// of version records: a library's identity is its group, artifact and classifier, never its
// version, and of two versions of one library the newer wins.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ruvo::launch {

struct MavenCoordinate {
    std::string group;
    std::string artifact;
    std::string version;  // an "@ext" suffix stays part of it
    std::optional<std::string> classifier;  // never empty when present
    bool operator==(const MavenCoordinate&) const = default;
};

// "group:artifact:version[:classifier]" with each part trimmed; parts after the fourth are
// ignored. None with fewer than three parts or an empty one of the first three.
std::optional<MavenCoordinate> parse_maven_coordinate(std::string_view name);

// "group:artifact[:classifier]"; a name that is no coordinate is its own key.
std::string library_identity_key(std::string_view name);
std::string library_identity_key(const MavenCoordinate& coordinate);

// One piece of a version text: a number, or a text lower-cased in ASCII.
using VersionToken = std::variant<std::uint64_t, std::string>;

// "1.20.1-rc2" gives 1, 20, 1, "rc", 2; "+", "-", "." and "_" separate; a digit run too long
// for 64 bits is a text.
std::vector<VersionToken> tokenize_version(std::string_view text);

// Numbers numerically, texts byte by byte, a number above a text; a trailing text makes the
// lesser (1.0-beta < 1.0), a trailing non-zero number the greater, a trailing 0 nothing.
std::strong_ordering compare_version_strings(std::string_view a, std::string_view b);

}  // namespace ruvo::launch
