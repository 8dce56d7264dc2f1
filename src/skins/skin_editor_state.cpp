/*
 * Builds the editor's state from a freshly fetched Minecraft profile. The command looks up the
 * active stored account and hands it to the sync step, which fetches the profile, picks the worn
 * skin and shown cape, gets a head icon, saves the skin and fills the state from the list that
 * save returns. A failed account look-up, profile fetch or save ends the chain with its error, so
 * no partial state is answered.
 */
#include "skins/skin_editor_state.hpp"

#include <algorithm>

#include "core/app_handle.hpp"
#include "core/http/clients.hpp"
#include "core/http/headers.hpp"
#include "core/json/json.hpp"
#include "core/runtime_asio.hpp"
#include "skins/head_icon.hpp"
#include "skins/library_on_pool.hpp"

// g++ 12 takes Asio's recycled coroutine frames for a mismatched new/delete pair; they match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace ruvo::skins {

std::string serialize_skin_editor_state(const SkinEditorState& state) { return json::write_record_compact(state); }

std::string serialize_owned_cape(const accounts::OwnedCape& cape) { return json::write_record_compact(cape); }

bool is_active_state(std::string_view state) { return core::http::iequals(state, "ACTIVE"); }

// The result points into `profile.skins`: it dangles once the profile is destroyed or that vector
// is changed.
const accounts::OwnedSkin* active_skin_of(const accounts::OwnProfile& profile) {
    const auto found = std::ranges::find_if(profile.skins, [](const auto& skin) { return is_active_state(skin.state); });
    return found == profile.skins.end() ? nullptr : &*found;
}

const accounts::OwnedSkin* worn_skin_of(const accounts::OwnProfile& profile) {
    if (const auto* active = active_skin_of(profile)) return active;
    return profile.skins.empty() ? nullptr : &profile.skins.front();
}

// Unlike the skin, a cape has no fallback to the first entry: an account can own capes and show
// none.
const accounts::OwnedCape* shown_cape_of(const accounts::OwnProfile& profile) {
    const auto found = std::ranges::find_if(profile.capes, [](const auto& cape) { return is_active_state(cape.state); });
    return found == profile.capes.end() ? nullptr : &*found;
}

boost::asio::awaitable<Result<SkinEditorState>> sync_active_skin_to_library(std::shared_ptr<core::AppHandle> app,
                                                                            accounts::StoredAccount account) {
    auto profile = co_await accounts::fetch_minecraft_profile(core::http::shared_http_client(), account.mc_access_token);
    if (!profile) co_return fail(std::move(profile.error()));
    const accounts::OwnedSkin* worn = worn_skin_of(*profile);
    // Null here means the profile lists no skins at all, since a list without an active one still
    // yields its first entry.
    if (!worn) co_return fail(std::string(no_active_skin_text));
    const accounts::OwnedCape* cape = shown_cape_of(*profile);

    // A named local: g++ 12 destroys a braced temporary inside a co_await expression twice.
    SkinToKeep skin{.account_id = account.id,
                    .label = account.username,
                    .url = worn->url,
                    .variant = worn->variant,
                    .head_icon = {},
                    .source_uuid = std::nullopt};
    // `worn` stays valid across the suspension because `profile` is a local of this coroutine and
    // isn't changed after the fetch.
    skin.head_icon = co_await head_icon_or_empty(worn->url);
    auto saved = co_await upsert_saved_skin_on_pool(app, std::move(skin));
    if (!saved) co_return fail(std::move(saved.error()));
    // The cape is copied out of the profile, which dies with this coroutine. The user name comes
    // from the stored account, and `saved_skins` already includes the worn skin.
    co_return SkinEditorState{.account_id = account.id,
                              .username = account.username,
                              .active_skin_url = worn->url,
                              .active_skin_variant = worn->variant,
                              .active_cape = cape ? std::optional(*cape) : std::nullopt,
                              .capes = profile->capes,
                              .saved_skins = std::move(*saved)};
}

boost::asio::awaitable<Result<SkinEditorState>> get_skin_editor_state(std::shared_ptr<core::AppHandle> app) {
    auto account = co_await active_account_on_pool(app);
    if (!account) co_return fail(std::move(account.error()));
    co_return co_await sync_active_skin_to_library(std::move(app), std::move(*account));
}

}  // namespace ruvo::skins

#pragma GCC diagnostic pop
