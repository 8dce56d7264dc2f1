/*
 * Finds a picture inside a shader pack and turns it into the small square cover shown for it. The
 * folder and zip searches share one ranked list of file names and one size limit, and yield raw,
 * undecoded bytes. Those bytes then go through shader_pack_cover, which detects the format,
 * decodes, scales, crops and encodes. A step without a result gives an empty optional, never an
 * error text.
 */
#include "shaders/shader_cover.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <system_error>

#include "core/base64.hpp"
#include "core/text/utf8.hpp"
#include "core/zip/archive.hpp"
#include "desktop/image_file.hpp"
#include "desktop/image_sniff.hpp"
#include "desktop/png_encode.hpp"
#include "desktop/resample.hpp"
#include "platform/unique_fd.hpp"

namespace ruvo::shaders {

namespace fs = std::filesystem;

namespace cover_detail {

// Tries the names in order of rank and takes the first that can be read. A file that is too large
// or not regular is passed over and the next name gets its turn.
std::optional<std::string> cover_in(const fs::path& folder) {
    for (const auto name : cover_file_names) {
        if (auto bytes = read_file_within(folder / name, cover_source_limit)) return bytes;
    }
    return std::nullopt;
}

// The rank is the index in cover_file_names, so lower is better: "Shaders/Pack.PNG" is cut to
// "pack.png" and gives 4. Backslashes count as separators too. A folder entry ending in a slash
// has an empty base name and gets no rank.
std::optional<std::size_t> cover_rank(std::string_view entry_name) {
    const auto slash = entry_name.find_last_of("/\\");
    const auto base = core::to_lower_ascii(slash == std::string_view::npos ? entry_name : entry_name.substr(slash + 1));
    const auto found = std::ranges::find(cover_file_names, base);
    if (found == cover_file_names.end()) return std::nullopt;
    return static_cast<std::size_t>(found - cover_file_names.begin());
}

std::uint32_t scaled_length(std::uint32_t length, double factor) {
    const auto scaled = std::llround(static_cast<double>(length) * factor);
    return static_cast<std::uint32_t>(std::max<long long>(scaled, 1));
}

}  // namespace cover_detail

std::optional<std::string> read_file_within(const fs::path& file, std::uint64_t limit) {
    // Non-blocking, so that a named pipe in a pack cannot stall the listing at open.
    platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return std::nullopt;
    struct stat info{};
    // fstat asks about the descriptor already opened, so the type and size belong to the very file
    // that is read, even if the path is replaced meanwhile.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    if (static_cast<std::uint64_t>(info.st_size) > limit) return std::nullopt;
    // The spare byte lets a file of unchanged size end without growing the buffer: 10 bytes fill
    // 10 of 11, and the next read returns 0.
    std::string bytes(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled > limit) return std::nullopt;
            // Growth stops at one byte past the limit. Filling that byte proves the file too
            // large, and the check above then gives up.
            bytes.resize(std::min<std::uint64_t>(limit + 1, bytes.size() * 2 + 1));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled > limit) return std::nullopt;
    bytes.resize(filled);
    return bytes;
}

std::optional<std::string> folder_cover_source(const fs::path& folder) {
    if (auto top = cover_detail::cover_in(folder)) return top;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        // An error of its own, so that one entry whose type cannot be told is skipped without
        // ending the walk. Rank counts within one subfolder; between subfolders the first one met
        // with a cover wins, in whatever order the system lists them.
        std::error_code kind_error;
        if (!it->is_directory(kind_error)) continue;
        if (auto inner = cover_detail::cover_in(it->path())) return inner;
    }
    return std::nullopt;
}

std::optional<std::string> zip_cover_source(const fs::path& zip_file) {
    auto archive = core::zip::Archive::open(zip_file);
    if (!archive) return std::nullopt;
    const core::zip::Entry* best = nullptr;
    // Starts one past the worst rank, so a first match is always taken. The strict comparison
    // keeps the earlier entry when ranks are equal. Depth plays no part: a nested pack.png beats
    // an icon.png at the top.
    std::size_t best_rank = cover_file_names.size();
    for (const auto& entry : archive->entries()) {
        const auto rank = cover_detail::cover_rank(entry.name);
        if (rank && *rank < best_rank) {
            best = &entry;
            best_rank = *rank;
        }
    }
    if (best == nullptr) return std::nullopt;
    auto bytes = archive->read(*best, cover_source_limit);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

std::optional<std::string> shader_pack_cover(std::string_view bytes) {
    const auto format = desktop::sniff_image_format(bytes);
    if (!format) return std::nullopt;
    auto image = desktop::decode_image(bytes, *format);
    // A zero side must stop here, since both sides are divisors below.
    if (!image || image->width == 0 || image->height == 0) return std::nullopt;
    // The larger ratio makes the shorter side fit and lets the longer one overflow. For 200 × 100
    // the ratios are 0.48 and 0.96; 0.96 gives 192 × 96, and the crop starts at x = 48, y = 0.
    const double factor = std::max(static_cast<double>(cover_size) / image->width,
                                   static_cast<double>(cover_size) / image->height);
    // Neither side may fall below cover_size through rounding, or the unsigned subtractions for
    // the crop offset would wrap round.
    const auto width = std::max(cover_detail::scaled_length(image->width, factor), cover_size);
    const auto height = std::max(cover_detail::scaled_length(image->height, factor), cover_size);
    // Only the middle is computed: a very thin picture scales to a length no memory holds.
    const desktop::PixelWindow middle{.x = (width - cover_size) / 2, .y = (height - cover_size) / 2,
                                      .width = cover_size, .height = cover_size};
    const auto cover = desktop::resample_window(*image, width, height, middle, desktop::ResampleFilter::triangle);
    auto png = desktop::encode_png(cover);
    if (!png) return std::nullopt;
    return core::encode_base64(*png);
}

}  // namespace ruvo::shaders
