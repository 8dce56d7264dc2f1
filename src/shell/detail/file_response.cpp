/*
 * Turns a request for one file on disk into a status, headers and a body. answer_file_request has
 * the scope resolve the path, opens the resolved file, passes a Range header through parse_range
 * and loads the chosen bytes into memory. A usable range gives 206, an ignored or absent one the
 * whole file, and one marked as unsatisfiable 416. Failures come back as short plain-text answers,
 * not as errors to the caller.
 */
#include "shell/detail/file_response.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <optional>

#include <fmt/format.h>

namespace ruvo::shell::detail {
namespace {

// An open-ended range gets at most this much per answer; players ask again for the rest.
constexpr std::uint64_t max_open_range = 4 * 1024 * 1024;

struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;  // inclusive
};

// The text must be digits to its end: "", "12x", "+5" and values too large for 64 bits all give
// nothing.
std::optional<std::uint64_t> number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// Nothing: no usable single range (the whole file is sent). A range past the end gives
// first > last, which the caller answers with 416.
std::optional<ByteRange> parse_range(std::string_view header, std::uint64_t size) {
    constexpr std::string_view unit = "bytes=";
    // A list of ranges is ignored as a whole, so the client gets the full file instead of a
    // multipart answer.
    if (!header.starts_with(unit) || header.find(',') != std::string_view::npos) return std::nullopt;
    const auto ranges = header.substr(unit.size());
    const auto dash = ranges.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const auto first_text = ranges.substr(0, dash);
    const auto last_text = ranges.substr(dash + 1);
    if (first_text.empty()) {  // the last N bytes
        const auto suffix = number(last_text);
        // "bytes=-0" and "bytes=-" get the reversed pair that stands for 416.
        if (!suffix || *suffix == 0) return ByteRange{1, 0};
        // "bytes=-500" on a file of 2000 bytes gives 1500 to 1999. A suffix longer than the file
        // starts at 0.
        return ByteRange{size - std::min(*suffix, size), size - 1};
    }
    const auto first = number(first_text);
    if (!first) return std::nullopt;
    if (*first >= size) return ByteRange{1, 0};
    // Past the check above size is at least 1, so size - 1 cannot wrap. "bytes=0-" on a 10 MiB
    // file ends at 4194303; a range with an explicit end is not capped, just cut to the file's end
    // below.
    auto last = last_text.empty() ? std::optional(std::min(size - 1, *first + max_open_range - 1)) : number(last_text);
    if (!last || *last < *first) return std::nullopt;
    return ByteRange{*first, std::min(*last, size - 1)};
}

AssetResponse plain(int status, std::string text) {
    return {status, {{"Content-Type", "text/plain"}, {"X-Content-Type-Options", "nosniff"}}, std::move(text)};
}

}  // namespace

std::string_view file_media_type(const std::filesystem::path& path) {
    static const std::map<std::string, std::string_view, std::less<>> types = {
        {".png", "image/png"},   {".jpg", "image/jpeg"},  {".jpeg", "image/jpeg"}, {".gif", "image/gif"},
        {".webp", "image/webp"}, {".bmp", "image/bmp"},   {".svg", "image/svg+xml"}, {".ico", "image/x-icon"},
        {".mp4", "video/mp4"},   {".webm", "video/webm"}, {".mkv", "video/x-matroska"}, {".mov", "video/quicktime"},
        {".mp3", "audio/mpeg"},  {".ogg", "audio/ogg"},   {".wav", "audio/wav"},   {".flac", "audio/flac"},
        {".json", "application/json"}, {".txt", "text/plain"},
    };
    auto extension = path.extension().string();
    // Lowers ASCII letters only, independent of the locale, so ".PNG" is found as ".png".
    std::ranges::transform(extension, extension.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    const auto found = types.find(extension);
    return found == types.end() ? std::string_view("application/octet-stream") : found->second;
}

AssetResponse answer_file_request(const AssetScope& scope, const std::filesystem::path& path, std::string_view range) {
    // The resolved path is the one that is opened, measured and typed; the asked path appears in
    // messages only.
    const auto real = scope.resolve(path);
    if (!real) return plain(403, "path not allowed on the asset protocol scope: " + path.string());
    std::ifstream in(*real, std::ios::binary);
    std::error_code error;
    const auto size = std::filesystem::file_size(*real, error);
    if (!in || error) return plain(404, "could not read " + path.string());

    AssetResponse response;
    response.headers = {{"Content-Type", std::string(file_media_type(*real))},
                        {"X-Content-Type-Options", "nosniff"},
                        // A file opened as a page gets an origin of its own and runs nothing.
                        {"Content-Security-Policy", "sandbox; default-src 'none'"},
                        {"Accept-Ranges", "bytes"}};
    // last is inclusive, so an empty file needs its own case: size - 1 would wrap around to the
    // largest value.
    ByteRange wanted{0, size == 0 ? 0 : size - 1};
    if (const auto asked = range.empty() ? std::nullopt : parse_range(range, size)) {
        if (asked->first > asked->last) {
            auto refused = plain(416, "range not satisfiable");
            refused.headers.emplace_back("Content-Range", fmt::format("bytes */{}", size));
            return refused;
        }
        wanted = *asked;
        response.status = 206;
        response.headers.emplace_back("Content-Range", fmt::format("bytes {}-{}/{}", wanted.first, wanted.last, size));
    }
    // For an empty file the default range 0 to 0 would count as one byte below.
    if (size == 0) return response;
    response.body.resize(wanted.last - wanted.first + 1);
    in.seekg(static_cast<std::streamoff>(wanted.first));
    in.read(response.body.data(), static_cast<std::streamsize>(response.body.size()));
    // A short read, for example because the file shrank after it was measured, must not go out
    // under headers that promise more bytes.
    if (static_cast<std::uint64_t>(in.gcount()) != response.body.size()) return plain(500, "could not read " + path.string());
    return response;
}

}  // namespace ruvo::shell::detail
