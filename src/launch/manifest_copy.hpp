#pragma once
// The version manifest as a launch last read it, kept beside the stamps: its entries, one a line,
// then the bytes they were read from. Every launch still fetches the manifest, so a changed one
// is seen as before; only bytes equal to the copy's are not parsed again. Compared byte for byte:
// a digest of them costs about as much as parsing them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "versions/records/version.hpp"

namespace ruvo::launch {

// The copy's name in the launcher data folder of the game directory.
inline constexpr std::string_view manifest_copy_name = "version_manifest.txt";

// What [1/7] needs of the manifest.
struct ManifestFacts {
    std::size_t versions = 0;                       // entries in the manifest
    std::optional<versions::ManifestEntry> entry;   // the first one with the id asked for
    bool operator==(const ManifestFacts&) const = default;
};

// The copy for the manifest `body` with those entries; none when an entry holds a tab or a line
// break, which the copy's lines cannot carry.
std::optional<std::string> format_manifest_copy(std::string_view body, const std::vector<versions::ManifestEntry>& entries);

// The facts for `version_id`; none unless the copy is whole, well formed and made from exactly
// the bytes `body`.
std::optional<ManifestFacts> manifest_facts_from_copy(std::string_view copy, std::string_view body,
                                                      std::string_view version_id);

struct ReadManifest {
    ManifestFacts facts;
    std::optional<std::string> renewed_copy;  // the copy to keep, when the old one did not serve
};

// The facts of the manifest `body` for `version_id`: from `copy` when it was made from these very
// bytes, else parsed from them (the parser's error text when they are not a manifest).
Result<ReadManifest> read_manifest_facts(std::string_view body, std::string_view copy, std::string_view version_id);

}  // namespace ruvo::launch
