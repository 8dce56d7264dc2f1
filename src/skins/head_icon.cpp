#include "skins/head_icon.hpp"

#include "core/http/clients.hpp"
#include "core/runtime_asio.hpp"
#include "skins/skin_image_fetch.hpp"

// g++ 12 takes Asio's recycled coroutine frames for a mismatched new/delete pair; they match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace ruvo::skins {

boost::asio::awaitable<std::string> head_icon_or_empty(std::string skin_url) {
    auto icon = co_await fetch_skin_image(std::move(skin_url), core::http::shared_http_client());
    co_return icon ? std::move(*icon) : std::string();
}

}  // namespace ruvo::skins

#pragma GCC diagnostic pop
