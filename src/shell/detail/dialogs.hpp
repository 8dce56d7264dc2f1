#pragma once
// The desktop's dialogs behind "plugin:dialog|…": file choosers and message boxes.

#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace ruvo::shell {
class App;
}

namespace ruvo::shell::detail {

// command: "open" (paths or null), "save" (a path or null), "message" (true once confirmed).
// Chosen paths are added to the asset scope. Fails in the headless shell.
Result<nlohmann::json> run_dialog(App& app, std::string_view command, const nlohmann::json& args);

}  // namespace ruvo::shell::detail
