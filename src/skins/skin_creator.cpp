/*
 * Saves skins made in the creator to the library, and renames or removes library entries. Each
 * command loads the active account first and returns at the first failure, so later steps can rely
 * on earlier ones. Saving checks the input, makes fresh pictures from the pixels and answers with
 * the library list. Renaming and removing change the library and then answer with the editor state
 * that sync_active_skin_to_library gives.
 */
#include "skins/skin_creator.hpp"

#include <algorithm>

#include "core/app_handle.hpp"
#include "core/http/clients.hpp"
#include "core/runtime_asio.hpp"
#include "skins/library_on_pool.hpp"
#include "skins/skin_head.hpp"

// g++ 12 takes Asio's recycled coroutine frames for a mismatched new/delete pair; they match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace ruvo::skins {
namespace skin_creator_detail {

// Both pictures come from the same pixels: the whole skin and its head.
struct CreatedSkinPictures {
    std::string skin_data_url;
    std::string head_icon;
};

// The stored picture is our own encoding of the pixels, never the received file.
Result<CreatedSkinPictures> created_skin_pictures(const core::RgbaImage& image) {
    auto skin = png_data_url(image);
    // Either picture failing fails both, so no entry is stored without its head icon.
    if (!skin) return fail(std::move(skin.error()));
    auto head = png_data_url(render_skin_head(image, head_icon_size));
    if (!head) return fail(std::move(head.error()));
    return CreatedSkinPictures{std::move(*skin), std::move(*head)};
}

// True when the library entry `skin_id` is the skin the profile wears now.
bool is_worn_entry(const std::vector<SavedSkin>& list, std::string_view skin_id, const accounts::OwnedSkin& worn) {
    // Id and address must match on the same entry. Another entry with the worn address does not
    // block this one, and an id not in the list gives false.
    return std::ranges::any_of(list, [&](const SavedSkin& skin) { return skin.id == skin_id && skin.url == worn.url; });
}

}  // namespace skin_creator_detail

boost::asio::awaitable<Result<std::vector<SavedSkin>>> save_created_skin(std::shared_ptr<core::AppHandle> app,
                                                                         std::string data_base64,
                                                                         std::string variant, std::string label) {
    // app is copied here because it is needed again below, where the last use moves it.
    auto account = co_await active_account_on_pool(app);
    if (!account) co_return fail(std::move(account.error()));
    // The account comes first, so without one that error is told even when the input is bad too.
    // The checks that follow all finish before anything is stored.
    if (!is_creator_skin_model(variant)) co_return fail(std::string(unknown_skin_model_text));
    auto trimmed = created_skin_label(label);
    if (!trimmed) co_return fail(std::move(trimmed.error()));
    auto skin = validate_created_skin_png(data_base64);
    if (!skin) co_return fail(std::move(skin.error()));
    // Only the pixels go on from here; the received file bytes are dropped.
    auto pictures = skin_creator_detail::created_skin_pictures(skin->image);
    if (!pictures) co_return fail(std::move(pictures.error()));
    // A named local: g++ 12 destroys a braced temporary inside a co_await expression twice.
    CreatedSkinToKeep created{.account_id = account->id,
                              .label = std::move(*trimmed),
                              .skin_data_url = std::move(pictures->skin_data_url),
                              .variant = std::move(variant),
                              .head_icon = std::move(pictures->head_icon)};
    co_return co_await add_created_skin_on_pool(std::move(app), std::move(created));
}

boost::asio::awaitable<Result<SkinEditorState>> rename_saved_skin(std::shared_ptr<core::AppHandle> app,
                                                                  std::string skin_id, std::string new_label) {
    auto account = co_await active_account_on_pool(app);
    if (!account) co_return fail(std::move(account.error()));
    // The id is copied, not moved, since the whole account is still needed for the sync.
    auto renamed = co_await rename_saved_skin_on_pool(app, account->id, std::move(skin_id), std::move(new_label));
    if (!renamed) co_return fail(std::move(renamed.error()));
    // The new label is stored by this point, so an error from here concerns the sync and does not
    // undo it.
    co_return co_await sync_active_skin_to_library(std::move(app), std::move(*account));
}

boost::asio::awaitable<Result<SkinEditorState>> remove_saved_skin(std::shared_ptr<core::AppHandle> app,
                                                                  std::string skin_id) {
    auto account = co_await active_account_on_pool(app);
    if (!account) co_return fail(std::move(account.error()));
    // Without the services' answer the worn skin is not known, so nothing is removed.
    auto profile = co_await accounts::fetch_minecraft_profile(core::http::shared_http_client(), account->mc_access_token);
    if (!profile) co_return fail(std::move(profile.error()));
    // With no active skin there is nothing to compare, and the list is not read.
    if (const accounts::OwnedSkin* worn = active_skin_of(*profile)) {
        auto list = co_await saved_skins_on_pool(app, account->id);
        if (!list) co_return fail(std::move(list.error()));
        // The comparison needs skin_id intact, so it must stay ahead of the removal, which moves
        // it away.
        if (skin_creator_detail::is_worn_entry(*list, skin_id, *worn)) co_return fail(std::string(remove_worn_skin_text));
    }
    auto removed = co_await remove_saved_skin_on_pool(app, account->id, std::move(skin_id));
    if (!removed) co_return fail(std::move(removed.error()));
    // Runs after the removal, so the answered state is built from the library without the entry.
    co_return co_await sync_active_skin_to_library(std::move(app), std::move(*account));
}

}  // namespace ruvo::skins

#pragma GCC diagnostic pop
