/*
 * Changes or keeps a skin in a fixed sequence: find the active account, store the skin worn now,
 * send the change, store the new skin, then answer the editor state. The steps are awaited one
 * after another and the first failure ends the operation with its error; a change the services
 * have already accepted stays in force when a later step fails. Saving without wearing skips the
 * two middle steps and shares the rest.
 */
#include "skins/skin_wearing.hpp"

#include "accounts/xbox_auth.hpp"
#include "core/app_handle.hpp"
#include "core/base64.hpp"
#include "core/http/clients.hpp"
#include "core/runtime_asio.hpp"
#include "skins/head_icon.hpp"
#include "skins/library_on_pool.hpp"
#include "skins/profile_requests.hpp"

// g++ 12 takes Asio's recycled coroutine frames for a mismatched new/delete pair; they match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace ruvo::skins {
namespace skin_wearing_detail {

using accounts::StoredAccount;

// The skin worn now goes into the library before it is replaced, so a change never loses it.
// A profile without a skin marked active has nothing to keep.
boost::asio::awaitable<Result<void>> keep_worn_skin(std::shared_ptr<core::AppHandle> app, StoredAccount account) {
    auto profile = co_await accounts::fetch_minecraft_profile(core::http::shared_http_client(), account.mc_access_token);
    if (!profile) co_return fail(std::move(profile.error()));
    const accounts::OwnedSkin* active = active_skin_of(*profile);
    if (!active) co_return Result<void>{};
    // A named local: g++ 12 destroys a braced temporary inside a co_await expression twice.
    SkinToKeep skin{.account_id = account.id,
                    .label = account.username,
                    .url = active->url,
                    .variant = active->variant,
                    .head_icon = {},
                    .source_uuid = std::nullopt};
    // An empty icon does no harm to an entry that already has one, since upsert_saved_skin
    // replaces a stored icon only with a non-empty one.
    skin.head_icon = co_await head_icon_or_empty(active->url);
    auto kept = co_await upsert_saved_skin_on_pool(std::move(app), std::move(skin));
    if (!kept) co_return fail(std::move(kept.error()));
    co_return Result<void>{};
}

// The view `refusal_words` is held across the suspension, so its text must outlive the request;
// both callers pass names from namespace scope. A request that got no response keeps its own
// error, while a response with a non-success status is turned into a text made from these words
// and that response.
boost::asio::awaitable<Result<void>> send_skin_change(core::http::Request request, std::string_view refusal_words) {
    auto response = co_await accounts::send_sign_in_request(core::http::shared_http_client(), std::move(request));
    if (!response) co_return fail(std::move(response.error()));
    if (!response->is_success()) co_return fail(refusal_text(refusal_words, *response));
    co_return Result<void>{};
}

// The texture address the services gave the uploaded file: the worn skin of a fresh profile.
boost::asio::awaitable<Result<std::string>> uploaded_skin_address(StoredAccount account) {
    // The profile is fetched again because the one read in keep_worn_skin dates from before the
    // upload and still describes the old skin.
    auto profile = co_await accounts::fetch_minecraft_profile(core::http::shared_http_client(), account.mc_access_token);
    if (!profile) co_return fail(std::move(profile.error()));
    const accounts::OwnedSkin* worn = worn_skin_of(*profile);
    // Without a worn skin there is no address to store, so the upload is reported as an error
    // although the services accepted the file.
    if (!worn) co_return fail(std::string(no_active_skin_text));
    co_return worn->url;
}

// Keeps the new skin with its icon, then answers the state read fresh from the profile.
boost::asio::awaitable<Result<SkinEditorState>> keep_and_answer(std::shared_ptr<core::AppHandle> app,
                                                                StoredAccount account, SkinToKeep skin) {
    skin.head_icon = co_await head_icon_or_empty(skin.url);
    // The entry is stored before the sync, so the library already holds it when the state is put
    // together. `app` is copied here because the sync still needs it.
    auto kept = co_await upsert_saved_skin_on_pool(app, std::move(skin));
    if (!kept) co_return fail(std::move(kept.error()));
    co_return co_await sync_active_skin_to_library(std::move(app), std::move(account));
}

// The label counts only when the URL is new to the library; an entry that already has this URL
// keeps its own. Only an absent `source_username` falls back to the account's user name, so one
// that is present but empty becomes an empty label.
SkinToKeep skin_by_address(const StoredAccount& account, std::string url, std::string variant,
                           std::optional<std::string> source_username, std::optional<std::string> source_uuid) {
    return SkinToKeep{.account_id = account.id,
                      .label = source_username ? std::move(*source_username) : account.username,
                      .url = std::move(url),
                      .variant = std::move(variant),
                      .head_icon = {},
                      .source_uuid = std::move(source_uuid)};
}

}  // namespace skin_wearing_detail

// The parameters are taken by value because the coroutine suspends several times, and a reference
// to a caller's temporary could be gone when it resumes.
boost::asio::awaitable<Result<SkinEditorState>> upload_skin(std::shared_ptr<core::AppHandle> app,
                                                            std::string data_base64, std::string variant,
                                                            std::string label) {
    namespace detail = skin_wearing_detail;
    auto account = co_await active_account_on_pool(app);
    if (!account) co_return fail(std::move(account.error()));
    // Decoding comes before keep_worn_skin, so malformed base64 ends the upload with neither the
    // library nor the worn skin changed.
    auto file = core::decode_base64(data_base64);
    if (!file) co_return fail(std::string(invalid_skin_file_words) + file.error());

    // When the old skin cannot be stored, the upload stops here and nothing is sent. The account
    // is passed as a copy, since its token and id are needed again below.
    if (auto kept = co_await detail::keep_worn_skin(app, *account); !kept) co_return fail(std::move(kept.error()));
    auto request = skin_upload_request(account->mc_access_token, variant, *file);
    if (auto sent = co_await detail::send_skin_change(std::move(request), upload_refused_words); !sent) {
        co_return fail(std::move(sent.error()));
    }
    auto address = co_await detail::uploaded_skin_address(*account);
    if (!address) co_return fail(std::move(address.error()));
    // The entry is stored under the address the services assigned, not under the uploaded bytes.
    // The absent source UUID leaves the one of an existing entry alone.
    SkinToKeep skin{.account_id = account->id,
                    .label = std::move(label),
                    .url = std::move(*address),
                    .variant = std::move(variant),
                    .head_icon = {},
                    .source_uuid = std::nullopt};
    co_return co_await detail::keep_and_answer(std::move(app), std::move(*account), std::move(skin));
}

boost::asio::awaitable<Result<SkinEditorState>> apply_skin(std::shared_ptr<core::AppHandle> app, std::string url,
                                                           std::string variant,
                                                           std::optional<std::string> source_username,
                                                           std::optional<std::string> source_uuid) {
    namespace detail = skin_wearing_detail;
    auto account = co_await active_account_on_pool(app);
    if (!account) co_return fail(std::move(account.error()));
    // If the worn skin already has this very address, it is stored here first, under the account's
    // user name when new, and the later upsert keeps that label.
    if (auto kept = co_await detail::keep_worn_skin(app, *account); !kept) co_return fail(std::move(kept.error()));
    // The request reads `url` and `variant` before they are moved into the library entry below;
    // swapping the two steps would send empty strings.
    auto request = skin_address_request(account->mc_access_token, url, variant);
    if (auto sent = co_await detail::send_skin_change(std::move(request), skin_refused_words); !sent) {
        co_return fail(std::move(sent.error()));
    }
    auto skin = detail::skin_by_address(*account, std::move(url), std::move(variant), std::move(source_username),
                                        std::move(source_uuid));
    co_return co_await detail::keep_and_answer(std::move(app), std::move(*account), std::move(skin));
}

boost::asio::awaitable<Result<SkinEditorState>> save_skin_only(std::shared_ptr<core::AppHandle> app,
                                                               std::string url, std::string variant,
                                                               std::optional<std::string> source_username,
                                                               std::optional<std::string> source_uuid) {
    namespace detail = skin_wearing_detail;
    auto account = co_await active_account_on_pool(app);
    if (!account) co_return fail(std::move(account.error()));
    // Nothing worn is replaced here, so the current skin need not be stored first. The helper
    // copies what it needs from the account, which is why the account can be moved in the next
    // statement.
    auto skin = detail::skin_by_address(*account, std::move(url), std::move(variant), std::move(source_username),
                                        std::move(source_uuid));
    co_return co_await detail::keep_and_answer(std::move(app), std::move(*account), std::move(skin));
}

}  // namespace ruvo::skins

#pragma GCC diagnostic pop
