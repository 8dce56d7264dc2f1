#pragma once
// Whether a loader exists for a Minecraft version, as a plain yes or no for the front end: every
// failure on the way is no. Nothing is cached. Blocking.

#include <string>

namespace ruvo::loaders {

// Vanilla is always there, without a request; a name the launcher does not know counts as fabric.
bool check_loader_available(std::string loader, std::string mc_version);

bool check_fabric_available(std::string mc_version);

}  // namespace ruvo::loaders
