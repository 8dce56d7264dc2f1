/*
 * Sends the cape change for the active account, then brings the library in line and returns the
 * resulting editor state. Each step needs the one before it, and the first error ends the
 * coroutine.
 */
#include "skins/cape_selection.hpp"

#include "accounts/xbox_auth.hpp"
#include "core/app_handle.hpp"
#include "core/http/clients.hpp"
#include "core/runtime_asio.hpp"
#include "skins/library_on_pool.hpp"
#include "skins/profile_requests.hpp"

// g++ 12 takes Asio's recycled coroutine frames for a mismatched new/delete pair; they match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace ruvo::skins {

boost::asio::awaitable<Result<SkinEditorState>> apply_cape(std::shared_ptr<core::AppHandle> app,
                                                           std::optional<std::string> cape_id) {
    auto account = co_await active_account_on_pool(app);
    if (!account) co_return fail(std::move(account.error()));
    // No id means removal, which has its own refusal wording.
    const std::string_view refusal_words = cape_id ? cape_refused_words : cape_removal_refused_words;
    auto response = co_await accounts::send_sign_in_request(core::http::shared_http_client(),
                                                            cape_request(account->mc_access_token, cape_id));
    if (!response) co_return fail(std::move(response.error()));
    // The service answered but refused, unlike the failed request above.
    if (!response->is_success()) co_return fail(refusal_text(refusal_words, *response));
    // An error from here comes after the cape change was accepted. The account is moved only now
    // because the request needed its token.
    co_return co_await sync_active_skin_to_library(std::move(app), std::move(*account));
}

}  // namespace ruvo::skins

#pragma GCC diagnostic pop
