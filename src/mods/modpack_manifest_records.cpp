/*
 * Parses manifest text into its records; the field lists beside the records decide what is
 * accepted.
 */
#include "mods/modpack_manifest_records.hpp"

#include "core/json/json.hpp"

namespace ruvo::mods {

Result<MrIndex> read_modrinth_index(std::string_view text) { return json::read_text<MrIndex>(text); }

Result<CfManifest> read_curseforge_manifest(std::string_view text) { return json::read_text<CfManifest>(text); }

}  // namespace ruvo::mods
