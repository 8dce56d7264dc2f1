#pragma once
// The front end compiled into the executable: each file's Brotli stream under its path, and the
// policy hash sources of the pages. Everything refers to constant data of the program.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/csp_hash.hpp"
#include "config/perfect_hash.hpp"

namespace ruvo::config {

struct AssetEntry {
    std::string_view path;  // "/assets/index-MDazzPSE.js": leading "/", case as on disk
    std::string_view data;  // a complete Brotli stream
};

struct PageHashes {
    std::string_view key;  // an HTML page's path
    std::span<const CspHashEntry> hashes;
};

using AssetMap = PerfectHashMap<AssetEntry, &AssetEntry::path>;
using PageHashesMap = PerfectHashMap<PageHashes, &PageHashes::key>;

struct AssetTable {
    AssetMap assets;
    std::span<const CspHashEntry> global_hashes;  // apply to every page
    PageHashesMap page_hashes_map;

    // Nothing to prepare for an embedded table.
    void on_setup() const {}
    // The decoded contents under exactly this path; nothing when absent or when the stream is damaged.
    std::optional<std::string> find(std::string_view key) const;
    // (path, compressed stream) in slot order.
    std::span<const AssetEntry> entries() const { return assets.entries; }
    // The global hash sources, then the page's own.
    std::vector<CspHashEntry> page_hashes(std::string_view page_key) const;
};

}  // namespace ruvo::config
