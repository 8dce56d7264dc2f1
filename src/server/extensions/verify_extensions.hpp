#pragma once
// The check of managed content before the server loads it, at every start and after a version
// change: the right software, a release for the server's Minecraft version, the file byte for
// byte as installed, and a consistent set. A record without game versions has them filled in
// from Modrinth on the way, and the store is rewritten once when that happened.

#include <filesystem>

#include <boost/asio/awaitable.hpp>

#include "core/result.hpp"

namespace ruvo::server {

// Blocking: hashes every file in effect and may ask Modrinth once per record.
Result<void> verify_server_extensions(const std::filesystem::path& server_dir);

// The same on the blocking pool, for the server start.
boost::asio::awaitable<Result<void>> verify_server_extensions_async(std::filesystem::path server_dir);

}  // namespace ruvo::server
