#pragma once
// The library operations and the account look-up as awaitables for the skin commands: each runs
// on the blocking pool (they read and write files), so no task worker waits for the disk.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "accounts/account_records.hpp"
#include "core/result.hpp"
#include "skins/skin_library.hpp"

namespace ruvo::core {
class AppHandle;
}

namespace ruvo::skins {

using SavedSkinList = std::vector<SavedSkin>;

// One skin to keep by URL, as upsert_saved_skin takes it.
struct SkinToKeep {
    std::string account_id;
    std::string label;
    std::string url;
    std::string variant;
    std::string head_icon;
    std::optional<std::string> source_uuid;
};

struct CreatedSkinToKeep {
    std::string account_id;
    std::string label;
    std::string skin_data_url;
    std::string variant;
    std::string head_icon;
};

boost::asio::awaitable<Result<accounts::StoredAccount>> active_account_on_pool(std::shared_ptr<core::AppHandle> app);

boost::asio::awaitable<Result<SavedSkinList>> upsert_saved_skin_on_pool(std::shared_ptr<core::AppHandle> app,
                                                                         SkinToKeep skin);
boost::asio::awaitable<Result<SavedSkinList>> add_created_skin_on_pool(std::shared_ptr<core::AppHandle> app,
                                                                        CreatedSkinToKeep skin);
boost::asio::awaitable<Result<SavedSkinList>> rename_saved_skin_on_pool(std::shared_ptr<core::AppHandle> app,
                                                                         std::string account_id, std::string skin_id,
                                                                         std::string new_label);
boost::asio::awaitable<Result<SavedSkinList>> remove_saved_skin_on_pool(std::shared_ptr<core::AppHandle> app,
                                                                         std::string account_id, std::string skin_id);
boost::asio::awaitable<Result<SavedSkinList>> saved_skins_on_pool(std::shared_ptr<core::AppHandle> app,
                                                                   std::string account_id);

}  // namespace ruvo::skins
