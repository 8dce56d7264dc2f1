#pragma once
// Which installed extensions have a different compatible release on Modrinth than the one
// installed. Only asks: no download, no change, no claim; every failure of one record passes
// it over.

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace ruvo::server {

// Project ids in store order, each once. Blocking: one request per examined record.
Result<std::vector<std::string>> find_extension_updates(const std::filesystem::path& server_dir);

}  // namespace ruvo::server
