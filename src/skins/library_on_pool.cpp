/*
 * Runs the blocking account and library calls as jobs for await_blocking and hands their results
 * back unchanged. Each function moves its arguments into the job's captures, so the job owns its
 * strings and does not depend on the caller's locals. The library takes a plain pointer to the
 * app, which the captured shared_ptr keeps valid during the call.
 */
#include "skins/library_on_pool.hpp"

#include "accounts/account_store.hpp"
#include "core/app_handle.hpp"
#include "core/runtime_asio.hpp"

// Not coroutines: each job goes straight to the pool, never into a coroutine frame.
namespace ruvo::skins {

// Nothing is kept here between calls, so each command asks the account store again.
boost::asio::awaitable<Result<accounts::StoredAccount>> active_account_on_pool(std::shared_ptr<core::AppHandle> app) {
    return core::await_blocking([app = std::move(app)] { return accounts::active_account(app.get()); });
}

boost::asio::awaitable<Result<SavedSkinList>> upsert_saved_skin_on_pool(std::shared_ptr<core::AppHandle> app,
                                                                         SkinToKeep skin) {
    return core::await_blocking([app = std::move(app), skin = std::move(skin)] {
        // Made inside the job so that the view points into the captured skin, which outlives the
        // call. A view taken before the move could be left pointing into the old string. No source
        // stays none, which differs from an empty one.
        std::optional<std::string_view> source;
        if (skin.source_uuid) source = *skin.source_uuid;
        return upsert_saved_skin(app.get(), skin.account_id, skin.label, skin.url, skin.variant, skin.head_icon,
                                 source);
    });
}

boost::asio::awaitable<Result<SavedSkinList>> add_created_skin_on_pool(std::shared_ptr<core::AppHandle> app,
                                                                        CreatedSkinToKeep skin) {
    return core::await_blocking([app = std::move(app), skin = std::move(skin)] {
        // These arguments are all strings, so the compiler would not notice two of them swapped.
        return add_created_skin(app.get(), skin.account_id, skin.label, skin.skin_data_url, skin.variant,
                                skin.head_icon);
    });
}

boost::asio::awaitable<Result<SavedSkinList>> rename_saved_skin_on_pool(std::shared_ptr<core::AppHandle> app,
                                                                         std::string account_id, std::string skin_id,
                                                                         std::string new_label) {
    // Each parameter is moved into its own capture. Callers that pass an lvalue, as with
    // account->id, keep their copy.
    return core::await_blocking([app = std::move(app), account_id = std::move(account_id),
                                 skin_id = std::move(skin_id), new_label = std::move(new_label)] {
        return rename_saved_skin_entry(app.get(), account_id, skin_id, new_label);
    });
}

boost::asio::awaitable<Result<SavedSkinList>> remove_saved_skin_on_pool(std::shared_ptr<core::AppHandle> app,
                                                                         std::string account_id, std::string skin_id) {
    return core::await_blocking([app = std::move(app), account_id = std::move(account_id),
                                 skin_id = std::move(skin_id)] {
        return remove_saved_skin_entry(app.get(), account_id, skin_id);
    });
}

boost::asio::awaitable<Result<SavedSkinList>> saved_skins_on_pool(std::shared_ptr<core::AppHandle> app,
                                                                   std::string account_id) {
    // The id is owned by the job, so the caller may move its account on later.
    return core::await_blocking([app = std::move(app), account_id = std::move(account_id)] {
        return saved_skins_for_account(app.get(), account_id);
    });
}

}  // namespace ruvo::skins
