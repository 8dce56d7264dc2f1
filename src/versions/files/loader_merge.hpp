#pragma once
// Folding a mod loader's installed version record into the game's version record, so that the
// rest of the launch works on one record.

#include <vector>

#include <nlohmann/json.hpp>

#include "versions/records/version.hpp"

namespace ruvo::versions {

// The version takes the loader's id and main class; the loader's libraries come first and push
// out every game library of the same identity (group, artifact, classifier), whatever its
// version; a loader library given only by name gets the artifact of its maven path with an
// empty url (the loader's installation puts it in place). The loader's argument lists are
// appended to the version's (or become them), its old one-text arguments replace the
// version's. Gives the loader's own JVM entries, empty when it has no arguments.
std::vector<nlohmann::ordered_json> merge_loader_version(VersionDetails& version, LoaderVersionJson loader);

}  // namespace ruvo::versions
