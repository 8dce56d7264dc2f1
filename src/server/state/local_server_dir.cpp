#include "server/state/local_server_dir.hpp"

namespace ruvo::server {

std::optional<std::filesystem::path> local_server_dir(const core::AppHandle&) { return std::nullopt; }

}  // namespace ruvo::server
