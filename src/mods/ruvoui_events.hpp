#pragma once
// The installer's voice: "[RuvoUI] " lines on standard error and as "mods:log", and its two
// progress events. A failed send is ignored.

#include <string_view>

#include "mods/ruvoui_records.hpp"

namespace ruvo::core {
class AppHandle;
}

namespace ruvo::mods {

void emit_mods_log(core::AppHandle& app, std::string_view message);

// "ruvoui:progress".
void emit_ruvoui_progress(core::AppHandle& app, const RuvoUiProgressPayload& payload);

// "mods:progress".
void emit_ruvoui_mods_progress(core::AppHandle& app, std::string_view message, float progress);

}  // namespace ruvo::mods
