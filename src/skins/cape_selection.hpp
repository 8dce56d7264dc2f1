#pragma once
// Showing one of the account's capes on its profile, or none.

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/result.hpp"
#include "skins/skin_editor_state.hpp"

namespace ruvo::core {
class AppHandle;
}

namespace ruvo::skins {

// Shows the cape with `cape_id` (sent unchanged, an empty id too), or hides the shown cape when
// there is none, then answers the editor's state. The account's token is used as stored.
boost::asio::awaitable<Result<SkinEditorState>> apply_cape(std::shared_ptr<core::AppHandle> app,
                                                           std::optional<std::string> cape_id);

}  // namespace ruvo::skins
