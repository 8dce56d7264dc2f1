#pragma once
// Launcher links: addresses of the launcher's own schemes that web pages hand to it as
// command-line arguments.

#include <array>
#include <string_view>

namespace ruvo::core {

// The schemes the launcher registers for its links; the configuration hands them to the shell.
inline constexpr std::array<std::string_view, 2> launcher_link_schemes = {"rudovevuzeva", "vosmarel"};

// True for an argument that begins with one of the schemes and "://", compared without regard
// to the case of ASCII letters.
bool is_ruvo_deep_link(std::string_view argument);

}  // namespace ruvo::core
