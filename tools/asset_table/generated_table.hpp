#pragma once
// The asset table made from a folder's files: compressed streams in slot order, the hash keys
// and pairs of both maps, and the policy hash sources.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "asset_folder.hpp"
#include "config/asset_table.hpp"
#include "core/result.hpp"

namespace ruvo::asset_table {

struct GeneratedAsset {
    std::string path;
    std::size_t stream;  // index into GeneratedTable::streams
};

struct GeneratedPage {
    std::string key;
    std::vector<std::string> hashes;  // of the page's inline scripts
};

struct GeneratedTable {
    std::uint64_t asset_key = 0;
    std::vector<config::DisplacementPair> asset_pairs;
    std::vector<GeneratedAsset> assets;  // slot order
    std::vector<std::string> streams;    // identical contents share one stream
    std::vector<std::string> global_hashes;
    std::uint64_t page_key = 0;
    std::vector<config::DisplacementPair> page_pairs;
    std::vector<GeneratedPage> pages;  // slot order
};

Result<GeneratedTable> generate_asset_table(std::span<const AssetFile> files);

// An AssetTable over a generated one, for use in the same process; it refers to `table`, which
// must stay in place while the view is used.
class TableView {
public:
    explicit TableView(const GeneratedTable& table);
    TableView(const TableView&) = delete;
    TableView& operator=(const TableView&) = delete;
    const config::AssetTable& table() const { return view_; }

private:
    std::vector<config::AssetEntry> assets_;
    std::vector<config::CspHashEntry> global_;
    std::vector<std::vector<config::CspHashEntry>> page_lists_;
    std::vector<config::PageHashes> pages_;
    config::AssetTable view_;
};

}  // namespace ruvo::asset_table
