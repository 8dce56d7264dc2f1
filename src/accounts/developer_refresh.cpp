#include "accounts/developer_refresh.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "accounts/account_store.hpp"
#include "accounts/session_refresh.hpp"
#include "accounts/token_masking.hpp"
#include "accounts/xbox_auth.hpp"
#include "core/app_handle.hpp"
#include "core/http/clients.hpp"
#include "core/runtime_asio.hpp"
#include "core/text/utf8.hpp"

// g++ 12 takes Asio's recycled coroutine frames for a mismatched new/delete pair; they match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace ruvo::accounts {

std::string shown_refresh_answer(std::string_view body) {
    // nlohmann::json keeps members in a sorted map: byte order of their names.
    auto value = nlohmann::json::parse(body, nullptr, false);
    if (!value.is_discarded() && value.is_object()) {
        mask_token_members(value);
        return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    // Not an object: shown as it came, but a token inside (nested JSON, form pairs) stays hidden.
    const std::string masked = mask_token_members(body);
    return std::string(core::truncate_scalar_values(masked, shown_answer_characters));
}

namespace developer_refresh_detail {

// Not a coroutine, so the job's lambda never becomes part of a coroutine frame.
boost::asio::awaitable<Result<StoredAccount>> active_account_on_blocking_pool(std::shared_ptr<core::AppHandle> app) {
    return core::await_blocking([app = std::move(app)] { return active_account(app.get()); });
}

}  // namespace developer_refresh_detail

boost::asio::awaitable<Result<std::string>> dev_test_minecraft_refresh(std::shared_ptr<core::AppHandle> app) {
    auto account = co_await developer_refresh_detail::active_account_on_blocking_pool(std::move(app));
    if (!account) co_return fail(std::move(account.error()));
    auto response =
        co_await send_sign_in_request(core::http::shared_http_client(), minecraft_services_refresh_request(*account));
    if (!response) co_return fail(std::move(response.error()));
    co_return fmt::format("HTTP {}: {}", sign_in_status_text(response->status),
                          shown_refresh_answer(answer_body_text(*response)));
}

}  // namespace ruvo::accounts

#pragma GCC diagnostic pop
