#pragma once
// The version id of the most recent launch in this process run that passed its guards, so that
// a later crash can name its version. Never emptied.

#include <optional>
#include <string>

namespace ruvo::launch {

void remember_launched_version(std::string version_id);
std::optional<std::string> last_launched_version();

}  // namespace ruvo::launch
