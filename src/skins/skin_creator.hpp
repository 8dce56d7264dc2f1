#pragma once
// The skin creator's commands (keeping a painted 64 × 64 skin in the library, exporting it as a
// PNG file) and the library's rename and remove commands.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/result.hpp"
#include "core/rgba_image.hpp"
#include "skins/skin_editor_state.hpp"
#include "skins/skin_library.hpp"

namespace ruvo::core {
class AppHandle;
}

namespace ruvo::skins {

inline constexpr std::size_t created_skin_max_base64_bytes = 100000;
inline constexpr std::size_t created_skin_max_label_characters = 80;
inline constexpr std::uint32_t created_skin_side = 64;

inline constexpr std::string_view unknown_skin_model_text = "Unknown skin model.";
inline constexpr std::string_view created_skin_label_text = "Choose a name with 1–80 characters.";
inline constexpr std::string_view created_skin_too_large_text = "Skin PNG is too large.";
inline constexpr std::string_view invalid_created_skin_text = "Invalid skin PNG.";
inline constexpr std::string_view created_skin_size_text = "Creator skins must be 64 × 64 pixels.";
inline constexpr std::string_view export_extension_text = "Skins are saved as .png files.";
inline constexpr std::string_view remove_worn_skin_text = "Can't remove the skin you're currently wearing.";

struct CreatedSkinPng {
    std::string png_bytes;  // the file as received
    core::RgbaImage image;  // 64 × 64, 8-bit RGBA
};

// The base64 text of a PNG file of exactly 64 × 64 pixels, decoded.
Result<CreatedSkinPng> validate_created_skin_png(std::string_view data_base64);

// "classic" or "slim", written exactly so.
bool is_creator_skin_model(std::string_view variant);

// The label trimmed of white space, when it then has 1 to 80 characters.
Result<std::string> created_skin_label(std::string_view label);

// True when the path's last component ends in ".png" in any ASCII case.
bool has_png_extension(std::string_view path);

// Keeps the skin in the signed-in account's library; answers that account's list.
boost::asio::awaitable<Result<std::vector<SavedSkin>>> save_created_skin(std::shared_ptr<core::AppHandle> app,
                                                                         std::string data_base64,
                                                                         std::string variant, std::string label);

// Writes the received PNG bytes to `path` (created or replaced; its folder must exist). Blocks.
Result<void> export_created_skin(std::string path, std::string data_base64);

// Sets a saved skin's label unchanged (no trimming, no length rule), then answers the state.
boost::asio::awaitable<Result<SkinEditorState>> rename_saved_skin(std::shared_ptr<core::AppHandle> app,
                                                                  std::string skin_id, std::string new_label);

// Removes a saved skin unless it is the one the profile wears, then answers the state.
boost::asio::awaitable<Result<SkinEditorState>> remove_saved_skin(std::shared_ptr<core::AppHandle> app,
                                                                  std::string skin_id);

}  // namespace ruvo::skins
