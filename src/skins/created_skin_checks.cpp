// The creator's checks and the export, which need neither an account nor the network.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "core/base64.hpp"
#include "core/http/headers.hpp"
#include "core/text/utf8.hpp"
#include "desktop/image_file.hpp"
#include "desktop/image_size.hpp"
#include "skins/skin_creator.hpp"

namespace ruvo::skins {
namespace created_skin_checks_detail {

// Loops because write may take fewer bytes than it was given. Success means that every byte was
// accepted and the close went through as well.
Result<void> write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
    // An existing file is emptied here, before the first byte is written. O_CLOEXEC keeps the
    // descriptor out of programs started meanwhile.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return os_error();
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        // A signal came before any byte was taken, so the same bytes are tried again.
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) {
            // Kept before close, which may set errno itself and hide the real cause.
            const int code = errno;
            ::close(fd);
            return os_error(code);
        }
        // With 10 bytes left and 4 written, the next turn starts at the fifth byte with 6 left.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    // Some file systems report a failed write only at close, so this result counts too.
    if (::close(fd) != 0) return os_error();
    return {};
}

}  // namespace created_skin_checks_detail

// Hands back the decoded file bytes, which the export writes, and the pixels, from which
// save_created_skin makes its pictures.
Result<CreatedSkinPng> validate_created_skin_png(std::string_view data_base64) {
    // Measured on the base64 text, so an oversized input is refused before it is decoded. A text
    // of exactly the limit passes.
    if (data_base64.size() > created_skin_max_base64_bytes) return fail(std::string(created_skin_too_large_text));
    auto bytes = core::decode_base64(data_base64);
    if (!bytes) return fail(std::string(invalid_created_skin_text));
    // The header first, so a wrong size is told without decoding any pixel.
    const auto size = desktop::read_image_size(*bytes, desktop::ImageFormat::png);
    if (!size) return fail(std::string(invalid_created_skin_text));
    if (size->width != created_skin_side || size->height != created_skin_side) {
        return fail(std::string(created_skin_size_text));
    }
    // A readable header says nothing of the pixel data after it, so this can still fail.
    auto image = desktop::decode_image(*bytes, desktop::ImageFormat::png);
    if (!image) return fail(std::string(invalid_created_skin_text));
    return CreatedSkinPng{std::move(*bytes), std::move(*image)};
}

bool is_creator_skin_model(std::string_view variant) { return variant == "classic" || variant == "slim"; }

Result<std::string> created_skin_label(std::string_view label) {
    const std::string_view trimmed = core::trim_white_space(label);
    // Counts Unicode scalar values, not bytes: a precomposed "é" takes two bytes in UTF-8 but
    // counts as one.
    const std::size_t characters = core::count_scalar_values(trimmed);
    if (characters == 0 || characters > created_skin_max_label_characters) {
        return fail(std::string(created_skin_label_text));
    }
    return std::string(trimmed);
}

bool has_png_extension(std::string_view path) {
    // A name that is only ".png" has no extension, as a hidden file's name.
    const std::string extension = std::filesystem::path(path).extension().string();
    // The last extension decides: "skin.PNG" passes, "skin.png.txt" does not.
    return core::http::iequals(extension, ".png");
}

Result<void> export_created_skin(std::string path, std::string data_base64) {
    // Both checks come before the write, so a refused export leaves the file at the path
    // untouched.
    if (!has_png_extension(path)) return fail(std::string(export_extension_text));
    auto skin = validate_created_skin_png(data_base64);
    if (!skin) return fail(std::move(skin.error()));
    return created_skin_checks_detail::write_whole_file(path, skin->png_bytes);
}

}  // namespace ruvo::skins
