#include "server/extensions/extension_check.hpp"

namespace ruvo::server {

// Kept in a file of its own: a coroutine compiles alone.
boost::asio::awaitable<Result<void>> resolve_extensions_for_version(std::filesystem::path server_dir) {
    co_return check_extensions_for_version(server_dir);
}

}  // namespace ruvo::server
