#pragma once
// The script every page gets: window.__RUVO_SHELL__ with invoke, listen, emit, emitTo,
// convertFileSrc and the page settings, plus the page behaviours the plugins ask for.

#include <string>

#include "shell/detail/backend.hpp"

namespace ruvo::shell::detail {

std::string render_bridge_script(const BridgeSettings& settings);

}  // namespace ruvo::shell::detail
