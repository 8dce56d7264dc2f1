#include "server/process/server_java.hpp"

#include "core/runtime_asio.hpp"
#include "versions/java/java_resolve.hpp"

namespace ruvo::server {
namespace server_java_detail {

boost::asio::awaitable<Result<std::string>> unless_unfinished(boost::asio::awaitable<Result<std::string>> detection) {
    try {
        co_return co_await std::move(detection);
    } catch (...) {
        co_return fail(std::string(java_detection_failed_text));
    }
}

}  // namespace server_java_detail

// Not a coroutine: the job and its captures are built here, never out of a coroutine's
// parameters (g++ 12 destroys such a moved parameter twice).
boost::asio::awaitable<Result<std::string>> detect_server_java(std::shared_ptr<core::AppHandle> app,
                                                               std::uint32_t major,
                                                               versions::JavaSearchOptions search) {
    return server_java_detail::unless_unfinished(core::await_blocking(
        [app = std::move(app), major, search = std::move(search)] { return versions::resolve_server_java(*app, major, search); }));
}

}  // namespace ruvo::server
