#pragma once
// What the skin editor shows for the signed-in account: the skin and cape it wears, the capes it
// owns and its saved skins, built fresh from the Minecraft services on every call. Building it
// also keeps the worn skin in the account's library, so a skin put on elsewhere turns up there.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "accounts/account_records.hpp"
#include "accounts/minecraft_profile.hpp"
#include "core/json/schema.hpp"
#include "core/result.hpp"
#include "skins/skin_library.hpp"

namespace ruvo::core {
class AppHandle;
}

namespace ruvo::skins {

inline constexpr std::string_view no_active_skin_text = "No active skin found";

struct SkinEditorState {
    std::string account_id;
    std::string username;  // the stored account's name, not the profile's
    std::string active_skin_url;
    std::string active_skin_variant;
    std::optional<accounts::OwnedCape> active_cape;
    std::vector<accounts::OwnedCape> capes;
    std::vector<SavedSkin> saved_skins;

    bool operator==(const SkinEditorState&) const = default;
};

constexpr auto json_fields(json::For<SkinEditorState>) {
    using json::field;
    return json::record<SkinEditorState>(
               "SkinEditorState", field("account_id", &SkinEditorState::account_id),
               field("username", &SkinEditorState::username),
               field("active_skin_url", &SkinEditorState::active_skin_url),
               field("active_skin_variant", &SkinEditorState::active_skin_variant),
               field("active_cape", &SkinEditorState::active_cape), field("capes", &SkinEditorState::capes),
               field("saved_skins", &SkinEditorState::saved_skins))
        .object_only();
}

// Compact JSON, keys in the record's order.
std::string serialize_skin_editor_state(const SkinEditorState& state);
std::string serialize_owned_cape(const accounts::OwnedCape& cape);

// "active" in any ASCII case.
bool is_active_state(std::string_view state);

// The first skin marked active; nothing when none is.
const accounts::OwnedSkin* active_skin_of(const accounts::OwnProfile& profile);
// The first skin marked active, else the first skin; nothing when the profile has no skins.
const accounts::OwnedSkin* worn_skin_of(const accounts::OwnProfile& profile);
const accounts::OwnedCape* shown_cape_of(const accounts::OwnProfile& profile);

// Reads the profile, puts its worn skin (with its head icon, when one can be made) into the
// library under the account's user name, and answers the editor's state.
boost::asio::awaitable<Result<SkinEditorState>> sync_active_skin_to_library(std::shared_ptr<core::AppHandle> app,
                                                                            accounts::StoredAccount account);

// Command: the state for the signed-in account.
boost::asio::awaitable<Result<SkinEditorState>> get_skin_editor_state(std::shared_ptr<core::AppHandle> app);

}  // namespace ruvo::skins
