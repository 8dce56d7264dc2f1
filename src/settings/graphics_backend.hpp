#pragma once
// The game's own choice between OpenGL and Vulkan (versions 26.2 and later): the
// preferredGraphicsBackend line of options.txt in the active game directory, which is the only
// store of it. Every other line of that file stays exactly as it was.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/json.hpp"
#include "core/result.hpp"

namespace ruvo::settings {

enum class GraphicsBackend { opengl, vulkan, default_choice };

constexpr auto json_variants(json::For<GraphicsBackend>) {
    return json::variants<GraphicsBackend>({{"opengl", GraphicsBackend::opengl},
                                            {"vulkan", GraphicsBackend::vulkan},
                                            {"default", GraphicsBackend::default_choice}});
}

struct GraphicsBackendState {
    bool supported = false;
    std::optional<GraphicsBackend> backend;  // null when unsupported, unreadable or not set
    bool operator==(const GraphicsBackendState&) const = default;
};

constexpr auto json_fields(json::For<GraphicsBackendState>) {
    using json::field;
    return json::record<GraphicsBackendState>("GraphicsBackendState",
                                              field("supported", &GraphicsBackendState::supported),
                                              field("backend", &GraphicsBackendState::backend));
}

// Whether a version id is 26.2 or later: cut before the first space, "+" or "-", trimmed, then
// dotted numbers of ASCII digits that fit 32 bits, compared part by part.
bool version_has_backend_switch(std::string_view version_id);

// A value as the file or the front end writes it: white space and double quotes around it,
// ASCII letters in any case.
std::optional<GraphicsBackend> parse_graphics_backend(std::string_view text);

// The first recognised preferredGraphicsBackend line of <game dir>/options.txt; nothing when the
// file is missing, unreadable or not UTF-8.
std::optional<GraphicsBackend> read_graphics_backend(const std::filesystem::path& game_dir);

// options.txt with the first key line replaced (keeping its line end), later key lines dropped,
// or the line appended when there was none.
std::string options_text_with_backend(std::string_view old_text, GraphicsBackend backend);

// Writes OpenGL or Vulkan into <game dir>/options.txt and answers the state read back. A file
// that exists but cannot be read as UTF-8 text is left alone and answered with an error.
Result<GraphicsBackendState> write_graphics_backend(const std::filesystem::path& game_dir,
                                                    std::string_view version_id, GraphicsBackend backend);

// The commands, on the active game directory.
GraphicsBackendState graphics_backend_state(std::string_view version_id);
Result<GraphicsBackendState> set_graphics_backend(std::string_view version_id, std::string_view backend);

// Compact, the commands' answer.
std::string serialize_graphics_backend_state(const GraphicsBackendState& state);

}  // namespace ruvo::settings
