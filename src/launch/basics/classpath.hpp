#pragma once
// The class path of a launch: one jar per library, the newest version winning at the place the
// library was first met, plain files (the client jar) after all libraries, and every dropped
// duplicate reported.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "launch/basics/version_order.hpp"

namespace ruvo::launch {

struct ClasspathCandidate {
    std::filesystem::path path;
    std::optional<std::string> name;  // the library's maven name; none for the client jar
};

struct ResolvedClasspath {
    std::vector<std::filesystem::path> entries;
    std::vector<std::string> dropped;  // one text per reported duplicate, in the order found
};

// The coordinate of a jar from its place below a folder named "libraries" (any ASCII case):
// .../libraries/com/example/lib/1.0/lib-1.0-extra.jar gives com.example:lib:1.0:extra.
std::optional<MavenCoordinate> library_key_from_path(const std::filesystem::path& path);

ResolvedClasspath build_classpath(const std::vector<ClasspathCandidate>& candidates);

// The entries joined with ":", leaving out any whose text ends with "*" (a wildcard would pull
// in every jar of a folder).
std::string join_classpath(const std::vector<std::filesystem::path>& entries);

// Text of a path for the command line and the logs; bytes that are not UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace ruvo::launch
