/*
 * Reads embedded files by exact key, decompressing anew on each call and keeping no decoded copy,
 * and gathers the hash sources for a page; a page without its own entry gets the global ones
 * alone.
 */
#include "config/asset_table.hpp"

#include "config/brotli_decode.hpp"

namespace ruvo::config {

std::optional<std::string> AssetTable::find(std::string_view key) const {
    const AssetEntry* entry = assets.find(key);
    if (!entry) return std::nullopt;
    return brotli_decode(entry->data);
}

std::vector<CspHashEntry> AssetTable::page_hashes(std::string_view page_key) const {
    std::vector<CspHashEntry> hashes(global_hashes.begin(), global_hashes.end());
    if (const PageHashes* page = page_hashes_map.find(page_key)) {
        hashes.insert(hashes.end(), page->hashes.begin(), page->hashes.end());
    }
    return hashes;
}

}  // namespace ruvo::config
