/*
 * Completes each call with the same error, carried through the coroutine's result, and does no
 * work; the parameters are unnamed because none is read.
 */
#include "server/software/version_extension_seam.hpp"

namespace ruvo::server::software {

boost::asio::awaitable<Result<void>> install_extension_with_dependencies_for_version(std::filesystem::path,
                                                                                     std::string, std::string,
                                                                                     LocalServerState) {
    co_return fail(std::string(extensions_not_available_text));
}

}  // namespace ruvo::server::software
