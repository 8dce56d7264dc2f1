/*
 * Turns the path of a background picture into the path of a file the pages may load.
 * resolve_image_source checks the request, looks for a finished copy and decodes the picture only
 * when there is none; the decoded picture is then either shown as it is or scaled, encoded as JPEG
 * and written to the playback cache. A copy's name holds the picture's size and modification time,
 * so an edited picture misses its old copy and gets a new one.
 */
#include "media/image_playback.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "core/atomic_file.hpp"
#include "core/paths.hpp"
#include "core/text/utf8.hpp"
#include "desktop/image_file.hpp"
#include "desktop/image_sniff.hpp"
#include "desktop/jpeg_encode.hpp"
#include "desktop/read_file.hpp"
#include "desktop/resample.hpp"
#include "media/backgrounds.hpp"
#include "media/ffmpeg_runs.hpp"
#include "media/playback_cache.hpp"

namespace ruvo::media {

namespace fs = std::filesystem;

namespace {

// Far past any picture worth showing; the decoder's pixel bound applies after it.
constexpr std::uintmax_t max_image_file_bytes = std::uintmax_t{512} << 20;

std::string image_path_text(const fs::path& path) { return core::decode_utf8_lossy(path.native()); }

// The error code is tested last because file_size returns the largest uintmax_t value on failure,
// which would pass the test for more than zero bytes.
bool is_usable_copy(const fs::path& copy) {
    std::error_code ec;
    return fs::is_regular_file(copy, ec) && fs::file_size(copy, ec) > 0 && !ec;
}

// Decodes by the format the extension names; bytes of another format are refused, so a
// renamed file is never decoded by a decoder it was not meant for.
Result<core::RgbaImage> decode_by_extension(const fs::path& image, desktop::ImageFormat format) {
    auto bytes = desktop::read_file_bytes(image, max_image_file_bytes);
    if (!bytes) return fail(bytes.error());
    if (desktop::sniff_image_format(*bytes) != format) return fail("The image's content does not match its file type.");
    return desktop::decode_image(*bytes, format);
}

Result<void> write_copy(const core::RgbaImage& picture, const ImageKind& kind, const fs::path& copy) {
    const auto [width, height] = fitted_size(picture.width, picture.height, kind.limit);
    const core::RgbaImage scaled = width == picture.width && height == picture.height
                                       ? picture
                                       : desktop::resample(picture, width, height, desktop::ResampleFilter::triangle);
    auto jpeg = desktop::encode_jpeg(scaled, kind.quality);
    if (!jpeg) return fail(jpeg.error());
    std::error_code ec;
    fs::create_directories(copy.parent_path(), ec);
    if (ec) return os_error(ec.value());
    // Through a temporary name of its own, so two conversions at once never mix their bytes.
    return core::write_file_atomic(copy, *jpeg);
}

}  // namespace

ImageKind image_kind(std::optional<std::string_view> kind) {
    // Label and limit both go into the copy's name, the quality does not: after a change of
    // quality alone, copies already in the cache would still be served.
    if (kind && core::to_lower_ascii(*kind) == "thumb") return {"ithumb", 256, 72};
    return {"idisp", 1280, 84};
}

std::optional<fs::path> image_cache_path(const fs::path& launcher_data_dir, const fs::path& image,
                                         std::string_view label, std::uint32_t limit) {
    const auto key = playback_cache_key(image);
    // A 2048-byte sky.png modified at second 1700000000 gives sky_2048_1700000000_ithumb256.jpg
    // for a thumbnail. The name starts with the key and "_", so remove_playback_cache_files finds
    // it as well.
    if (!key) return std::nullopt;
    return playback_cache_dir(launcher_data_dir) / fmt::format("{}_{}{}.jpg", *key, label, limit);
}

// One factor serves both sides and keeps the proportions: 4000 x 3000 with limit 1280 takes
// min(0.32, 0.427) and becomes 1280 x 960.
std::pair<std::uint32_t, std::uint32_t> fitted_size(std::uint32_t width, std::uint32_t height, std::uint32_t limit) {
    if (std::max(width, height) <= limit) return {width, height};
    const double factor = std::min(static_cast<double>(limit) / width, static_cast<double>(limit) / height);
    const auto side = [factor](std::uint32_t old) {
        // A very thin picture would round to nothing: 10000 x 2 with limit 256 gives 0.05 for the
        // height, which is raised to 1.
        return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(old * factor)));
    };
    return {side(width), side(height)};
}

Result<std::string> resolve_image_source(core::AppHandle& app, const fs::path& launcher_data_dir,
                                         std::string_view path, std::optional<std::string_view> kind_text) {
    const std::string trimmed(core::trim_white_space(path));
    const fs::path image(trimmed);
    if (trimmed.empty() || !core::path_is_within(image, backgrounds_dir(launcher_data_dir))) {
        return fail("Invalid image path");
    }
    std::error_code ec;
    if (!fs::is_regular_file(image, ec)) return fail("Image file not found");
    const std::string dotted = image.extension().native();
    const auto format = dotted.size() < 2 ? std::nullopt : desktop::image_format_for_extension(dotted.substr(1));
    if (!format || *format == desktop::ImageFormat::ico) return fail("Unsupported image type");
    const std::string extension = core::to_lower_ascii(dotted.substr(1));

    const ImageKind kind = image_kind(kind_text);
    const bool display = kind.label == "idisp";
    // Returned without being decoded, at any size; a thumbnail of the same file goes on to a JPEG
    // copy.
    if (display && (extension == "webp" || extension == "gif")) {
        if (auto allowed = app.allow_asset_path(image, false); !allowed) return fail(allowed.error());
        return trimmed;
    }
    if (auto copy = image_cache_path(launcher_data_dir, image, kind.label, kind.limit); copy && is_usable_copy(*copy)) {
        if (auto allowed = allow_playback_file(app, launcher_data_dir, *copy); !allowed) return fail(allowed.error());
        return image_path_text(*copy);
    }

    auto picture = decode_by_extension(image, *format);
    if (!picture) return fail(picture.error());
    // The side lengths are known only after decoding, so a JPEG that fits is recognised here and
    // gets no display copy.
    if (display && *format == desktop::ImageFormat::jpeg && std::max(picture->width, picture->height) <= kind.limit) {
        static_cast<void>(app.allow_asset_path(image, false));
        return trimmed;
    }
    // The key is read again. In the lookup above a missing key only meant no copy; here it leaves
    // no name to write to, so the call fails.
    const auto copy = image_cache_path(launcher_data_dir, image, kind.label, kind.limit);
    if (!copy) return fail("Could not cache image");
    if (auto written = write_copy(*picture, kind, *copy); !written) return fail(written.error());
    if (auto allowed = allow_playback_file(app, launcher_data_dir, *copy); !allowed) return fail(allowed.error());
    return image_path_text(*copy);
}

}  // namespace ruvo::media
