#include "server/process/server_java.hpp"

#include "core/runtime_asio.hpp"
#include "versions/java/java_resolve.hpp"

namespace ruvo::server {

boost::asio::awaitable<Result<std::string>> detect_server_java(std::shared_ptr<core::AppHandle> app,
                                                               std::uint32_t major,
                                                               versions::JavaSearchOptions search) {
    try {
        co_return co_await core::await_blocking(
            [app, major, search = std::move(search)] { return versions::resolve_server_java(*app, major, search); });
    } catch (...) {
        co_return fail(std::string(java_detection_failed_text));
    }
}

}  // namespace ruvo::server
