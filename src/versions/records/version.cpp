/*
 * Turns metadata text into typed records: each reader hands its text to the same JSON routine and
 * differs only in the record type, whose field table sets what is required.
 */
#include "versions/records/version.hpp"

#include "core/json/json.hpp"
#include "core/json/record_codec.hpp"

// The readers are instantiated here once, so that includers of the records see only the tables.
namespace ruvo::versions {

Result<VersionManifest> read_version_manifest(std::string_view text) {
    return json::read_text<VersionManifest>(text);
}

Result<VersionDetails> read_version_details(std::string_view text) { return json::read_text<VersionDetails>(text); }

Result<AssetIndexData> read_asset_index(std::string_view text) { return json::read_text<AssetIndexData>(text); }

// A missing library list is accepted here as empty, whereas read_version_details requires one.
Result<LoaderVersionJson> read_loader_version_json(std::string_view text) {
    return json::read_text<LoaderVersionJson>(text);
}

// Requires `type` and no `sha1` in each entry, the reverse of read_version_manifest.
Result<Manifest> read_server_manifest(std::string_view text) { return json::read_text<Manifest>(text); }

Result<NeoForgeVersionList> read_neoforge_version_list(std::string_view text) {
    return json::read_text<NeoForgeVersionList>(text);
}

Result<SidedData> read_sided_data(std::string_view text) { return json::read_text<SidedData>(text); }

}  // namespace ruvo::versions
