/*
 * Turns a coordinate into a relative path by splitting it at colons, then lets the shared path
 * check decide whether the result may be used.
 */
#include "loaders/basics/maven_path.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "core/paths.hpp"
#include "core/text/split.hpp"

namespace ruvo::loaders {

std::optional<std::string> maven_path(std::string_view coordinate) {
    std::string_view extension = "jar";
    // The extension is cut off first, or it would stick to the version or classifier.
    if (const auto at = coordinate.find('@'); at != std::string_view::npos) {
        extension = coordinate.substr(at + 1);
        coordinate = coordinate.substr(0, at);
    }
    const auto pieces = core::split_text(coordinate, ':');
    if (pieces.size() < 3 || std::ranges::any_of(pieces, &std::string_view::empty)) return std::nullopt;

    std::string group(pieces[0]);
    // Only the group's dots become folders; the version keeps its own.
    // "com.example:lib:1.2:extra@zip" gives "com/example/lib/1.2/lib-1.2-extra.zip".
    std::ranges::replace(group, '.', '/');
    const auto artifact = pieces[1];
    const auto version = pieces[2];
    // A fourth piece is the classifier; pieces after it are ignored.
    const std::string file = pieces.size() == 3
                                 ? fmt::format("{}-{}.{}", artifact, version, extension)
                                 : fmt::format("{}-{}-{}.{}", artifact, version, pieces[3], extension);
    std::string path = fmt::format("{}/{}/{}/{}", group, artifact, version, file);
    // The check is the one every library path gets: no root, no "..", only safe names.
    if (!core::join_safe_relative_path("/", path)) return std::nullopt;
    return path;
}

}  // namespace ruvo::loaders
