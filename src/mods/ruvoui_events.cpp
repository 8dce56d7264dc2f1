/*
 * Sends the installer's messages and progress to the app as events; log lines also go to standard
 * error.
 */
#include "mods/ruvoui_events.hpp"

#include <cstdio>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/app_handle.hpp"

namespace ruvo::mods {

void emit_mods_log(core::AppHandle& app, std::string_view message) {
    const std::string line = fmt::format("[RuvoUI] {}", message);
    fmt::print(stderr, "{}\n", line);
    std::fflush(stderr);
    // The line travels as a JSON string. With the replace handler, bytes that are not UTF-8, as a
    // file name may hold, become replacement characters; the default handler would throw.
    const auto payload = nlohmann::ordered_json(line).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    (void)app.emit("mods:log", payload);
}

void emit_ruvoui_progress(core::AppHandle& app, const RuvoUiProgressPayload& payload) {
    (void)app.emit("ruvoui:progress", write_ruvoui_progress(payload));
}

void emit_ruvoui_mods_progress(core::AppHandle& app, std::string_view message, float progress) {
    const RuvoUiModsProgress payload{.message = std::string(message), .progress = progress};
    (void)app.emit("mods:progress", write_ruvoui_mods_progress(payload));
}

}  // namespace ruvo::mods
