/*
 * Reads and changes the graphics backend line in a game folder's options.txt, for Minecraft
 * versions that have the switch. The front-end functions work on the active game folder and pass
 * through the version test before touching the file. Writing happens under the options file lock:
 * the old text is read, one line is replaced and the whole file is swapped in atomically. The
 * returned state is then read back from disk.
 */
#include "settings/graphics_backend.hpp"

#include <array>
#include <cerrno>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "core/atomic_file.hpp"
#include "core/read_file.hpp"
#include "core/text/utf8.hpp"
#include "settings/instances.hpp"
#include "settings/options_file.hpp"

namespace ruvo::settings {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view key_prefix = "preferredGraphicsBackend:";
constexpr std::string_view pick_text = "Pick OpenGL or Vulkan.";
constexpr std::string_view no_switch_text = "This Minecraft version has no OpenGL/Vulkan switch.";
// Compared part by part, so 26.2 is the first version accepted.
constexpr std::array<std::uint32_t, 2> first_version = {26, 2};

fs::path options_path(const fs::path& game_dir) { return game_dir / "options.txt"; }

std::optional<std::uint32_t> version_part(std::string_view piece) {
    if (piece.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : piece) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checking after each digit keeps value within 32 bits before the next multiplication, so
        // the 64-bit arithmetic cannot overflow however long the piece is.
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// One bad piece voids the whole text: "26.2" gives 26 and 2, while "26." and "26..2" contain an
// empty piece and give nothing.
std::optional<std::vector<std::uint32_t>> version_parts(std::string_view text) {
    std::vector<std::uint32_t> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        auto part = version_part(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (!part) return std::nullopt;
        parts.push_back(*part);
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

std::string_view text_of(GraphicsBackend backend) {
    return backend == GraphicsBackend::opengl ? "opengl" : backend == GraphicsBackend::vulkan ? "vulkan" : "default";
}

std::string_view line_end_of(std::string_view piece) {
    if (piece.ends_with("\r\n")) return "\r\n";
    if (piece.ends_with('\n')) return "\n";
    return "";
}

}  // namespace

bool version_has_backend_switch(std::string_view version_id) {
    // Suffixes are cut off before comparing, so "26.2-rc1" is treated as 26.2.
    const std::string_view cut = version_id.substr(0, version_id.find_first_of(" +-"));
    const std::string_view trimmed = core::trim_white_space(cut);
    if (trimmed.empty()) return false;
    const auto parts = version_parts(trimmed);
    if (!parts) return false;
    // The shorter list is padded with zeros and the first difference decides. "26" counts as 26.0
    // and fails, "26.2.0" equals 26.2 and passes, and "26.10" passes because 10 is greater than 2
    // as a number.
    for (std::size_t i = 0; i < std::max(parts->size(), first_version.size()); ++i) {
        const std::uint32_t have = i < parts->size() ? (*parts)[i] : 0;
        const std::uint32_t need = i < first_version.size() ? first_version[i] : 0;
        if (have != need) return have > need;
    }
    return true;
}

// Serves both the quoted value in options.txt and the front end's plain text, so quotes are
// optional and case is ignored: "\"Vulkan\"" and "vulkan" give the same result.
std::optional<GraphicsBackend> parse_graphics_backend(std::string_view text) {
    text = core::trim_white_space(text);
    while (text.starts_with('"')) text.remove_prefix(1);
    while (text.ends_with('"')) text.remove_suffix(1);
    const std::string value = core::to_lower_ascii(core::trim_white_space(text));
    for (const auto backend : {GraphicsBackend::opengl, GraphicsBackend::vulkan, GraphicsBackend::default_choice}) {
        if (value == text_of(backend)) return backend;
    }
    return std::nullopt;
}

std::optional<GraphicsBackend> read_graphics_backend(const fs::path& game_dir) {
    const auto bytes = core::read_file_bytes(options_path(game_dir));
    // An unreadable file and one that is not valid UTF-8 both count as having no known choice.
    if (!bytes || !core::is_valid_utf8(*bytes)) return std::nullopt;
    const std::string_view text = *bytes;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = core::trim_white_space(text.substr(start, end - start));
        start = end + 1;
        if (!line.starts_with(key_prefix)) continue;
        // A line with an unknown value does not end the search; a later line with the same key can
        // still supply the answer.
        if (auto backend = parse_graphics_backend(line.substr(key_prefix.size()))) return backend;
    }
    return std::nullopt;
}

// Other lines are copied byte for byte. The first line with the key is replaced where it stands
// and later ones are dropped, so the result holds the key exactly once.
std::string options_text_with_backend(std::string_view old_text, GraphicsBackend backend) {
    const std::string new_line = fmt::format("{}\"{}\"", key_prefix, text_of(backend));
    if (old_text.empty()) return new_line + "\n";
    std::string out;
    bool replaced = false;
    std::size_t start = 0;
    while (start < old_text.size()) {
        // The piece includes its newline. Clamping to the last index makes a final line without
        // one end at the text's size: in "a\nb" the pieces end at 2 and 3.
        const std::size_t end = std::min(old_text.find('\n', start), old_text.size() - 1) + 1;
        const std::string_view piece = old_text.substr(start, end - start);
        start = end;
        if (!core::trim_white_space(piece).starts_with(key_prefix)) {
            out += piece;
        } else if (!replaced) {
            out += new_line;
            // Keeps the replaced line's own ending, so a CRLF file stays CRLF and a last line
            // without a newline stays without one.
            out += line_end_of(piece);
            replaced = true;
        }
    }
    if (!replaced) {
        // Without this newline the key would be glued to the last option: "fov:1" would run
        // straight into the new line.
        if (!old_text.ends_with('\n')) out += '\n';
        out += new_line + "\n";
    }
    return out;
}

Result<GraphicsBackendState> write_graphics_backend(const fs::path& game_dir, std::string_view version_id,
                                                    GraphicsBackend backend) {
    if (!version_has_backend_switch(version_id)) return fail(std::string(no_switch_text));
    if (backend == GraphicsBackend::default_choice) return fail(std::string(pick_text));
    {
        // Held from the read to the write, so that an edit made by another holder of this lock
        // cannot slip in between and be overwritten.
        const auto held = lock_options_file(game_dir);
        auto old_text = read_options_text_for_edit(game_dir);
        if (!old_text) return fail(old_text.error());
        const auto written = core::write_file_atomic(options_path(game_dir), options_text_with_backend(*old_text, backend));
        if (!written) return fail(written.error());
    }
    // Reports what the file now says instead of echoing the request.
    return GraphicsBackendState{version_has_backend_switch(version_id), read_graphics_backend(game_dir)};
}

GraphicsBackendState graphics_backend_state(std::string_view version_id) {
    if (!version_has_backend_switch(version_id)) return {false, std::nullopt};
    return {true, read_graphics_backend(active_game_dir())};
}

Result<GraphicsBackendState> set_graphics_backend(std::string_view version_id, std::string_view backend) {
    const auto parsed = parse_graphics_backend(backend);
    if (!parsed) return fail(std::string(pick_text));
    // "default" parses successfully but is refused by write_graphics_backend, with the same
    // message as an unknown name.
    return write_graphics_backend(active_game_dir(), version_id, *parsed);
}

std::string serialize_graphics_backend_state(const GraphicsBackendState& state) {
    return json::write_record_compact(state);
}

}  // namespace ruvo::settings
