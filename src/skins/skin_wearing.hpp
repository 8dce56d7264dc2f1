#pragma once
// Wearing skins: uploading a file, wearing a skin by its texture address, and keeping one in the
// library without wearing it. Each keeps the skin in the account's library with its head icon
// and answers the editor's state fresh from the profile.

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

inline constexpr std::string_view invalid_skin_file_words = "Invalid skin file: ";

// Sends the decoded file (any bytes) as the new skin; the library entry takes `label` when the
// services' texture address is new to it.
boost::asio::awaitable<Result<SkinEditorState>> upload_skin(std::shared_ptr<core::AppHandle> app,
                                                            std::string data_base64, std::string variant,
                                                            std::string label);

// Wears the skin at `url`. The library label is `source_username` when given, else the account's
// user name.
boost::asio::awaitable<Result<SkinEditorState>> apply_skin(std::shared_ptr<core::AppHandle> app, std::string url,
                                                           std::string variant,
                                                           std::optional<std::string> source_username,
                                                           std::optional<std::string> source_uuid);

// As apply_skin, without wearing it: no request to the skins endpoint.
boost::asio::awaitable<Result<SkinEditorState>> save_skin_only(std::shared_ptr<core::AppHandle> app,
                                                               std::string url, std::string variant,
                                                               std::optional<std::string> source_username,
                                                               std::optional<std::string> source_uuid);

}  // namespace ruvo::skins
