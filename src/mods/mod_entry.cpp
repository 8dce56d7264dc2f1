/*
 * Turns a modpack entry into a JSON object through its json_fields.
 */
#include "mods/mod_entry.hpp"

namespace ruvo::mods {

nlohmann::ordered_json mod_entry_to_json_value(const ModEntry& entry) { return json::to_json_value(entry); }

}  // namespace ruvo::mods
