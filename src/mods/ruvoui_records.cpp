/*
 * Turns the mod's records to and from JSON text by picking the record type and the layout for
 * each. Field names and order come from the json_fields descriptions beside the types, so a new
 * field belongs there, and the functions here can stay as they are.
 */
#include "mods/ruvoui_records.hpp"

namespace ruvo::mods {

Result<RuvoUiInstallState> read_ruvoui_install_state(std::string_view text) {
    return json::read_text<RuvoUiInstallState>(text);
}

Result<RuvoUiExternalAppStore> read_ruvoui_app_store(std::string_view text) {
    return json::read_text<RuvoUiExternalAppStore>(text);
}

std::string write_ruvoui_install_state_pretty(const RuvoUiInstallState& record) {
    return json::write_record_pretty(record);
}

std::string write_ruvoui_app_store_pretty(const RuvoUiExternalAppStore& store) {
    return json::write_record_pretty(store);
}

std::string write_ruvoui_ensure_result(const RuvoUiEnsureResult& result) { return json::write_record_compact(result); }

std::string write_ruvoui_progress(const RuvoUiProgressPayload& payload) { return json::write_record_compact(payload); }

std::string write_ruvoui_mods_progress(const RuvoUiModsProgress& payload) {
    return json::write_record_compact(payload);
}

}  // namespace ruvo::mods
