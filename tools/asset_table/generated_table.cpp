/*
 * Turns the files of a folder into the data of two hash maps, one for every file and one for the
 * ".html" pages. Each map's entries are first collected in file order beside a parallel list of
 * keys, then moved to the slots that the displacement search chose. The first error ends the run
 * and is passed up. A view over the finished result serves lookups without generating source.
 */
#include "generated_table.hpp"

#include <map>

#include "brotli_encode.hpp"
#include "displacement_search.hpp"
#include "script_hashes.hpp"

namespace ruvo::asset_table {
namespace {

// Finds the map's key and pairs for the items' keys and stores the items in slot order.
template <class Item>
Result<void> place(const std::vector<std::string>& keys, std::vector<Item> items, std::uint64_t& key,
                   std::vector<config::DisplacementPair>& pairs, std::vector<Item>& placed) {
    auto found = find_displacements(keys);
    if (!found) return std::unexpected(found.error());
    key = found->key;
    pairs = std::move(found->pairs);
    placed.assign(items.size(), Item{});
    // slots[i] belongs to keys[i], so items must be parallel to keys. Slots [2, 0, 1] put item 0
    // last.
    for (std::size_t i = 0; i < items.size(); ++i) placed[found->slots[i]] = std::move(items[i]);
    return {};
}

Result<void> add_assets(std::span<const AssetFile> files, GeneratedTable& table) {
    std::vector<std::string> paths;
    std::vector<GeneratedAsset> assets;
    std::map<std::string_view, std::size_t> stream_of_contents;
    for (const auto& file : files) {
        // The index is taken before the stream is added, so it is the one push_back fills.
        // Contents A, B, A give streams 0 and 1 and the assets 0, 1, 0. The map's keys view the
        // files' contents, which outlive it.
        auto [known, fresh] = stream_of_contents.try_emplace(file.contents, table.streams.size());
        if (fresh) {
            auto stream = brotli_encode(file.contents);
            if (!stream) return std::unexpected(stream.error());
            table.streams.push_back(std::move(*stream));
        }
        paths.push_back(file.path);
        assets.push_back({file.path, known->second});
    }
    return place(paths, std::move(assets), table.asset_key, table.asset_pairs, table.assets);
}

Result<void> add_pages(std::span<const AssetFile> files, GeneratedTable& table) {
    std::vector<std::string> keys;
    std::vector<GeneratedPage> pages;
    for (const auto& file : files) {
        if (!file.path.ends_with(".html")) continue;
        GeneratedPage page{file.path, {}};
        for (const auto script : inline_scripts(file.contents)) page.hashes.push_back(csp_hash_source(script));
        keys.push_back(file.path);
        pages.push_back(std::move(page));
    }
    return place(keys, std::move(pages), table.page_key, table.page_pairs, table.pages);
}

}  // namespace

Result<GeneratedTable> generate_asset_table(std::span<const AssetFile> files) {
    GeneratedTable table;
    if (auto added = add_assets(files, table); !added) return std::unexpected(added.error());
    if (auto added = add_pages(files, table); !added) return std::unexpected(added.error());
    table.global_hashes = global_script_hashes(files);
    return table;
}

TableView::TableView(const GeneratedTable& table) {
    for (const auto& asset : table.assets) assets_.push_back({asset.path, table.streams[asset.stream]});
    for (const auto& hash : table.global_hashes) global_.push_back({config::CspHashKind::Script, hash});
    for (const auto& page : table.pages) {
        auto& list = page_lists_.emplace_back();
        for (const auto& hash : page.hashes) list.push_back({config::CspHashKind::Script, hash});
    }
    // Runs after every list is built, so page_lists_ no longer grows while pages_ refers to its
    // elements. Both are indexed in slot order.
    for (std::size_t i = 0; i < table.pages.size(); ++i) pages_.push_back({table.pages[i].key, page_lists_[i]});
    view_ = config::AssetTable{{table.asset_key, table.asset_pairs, assets_}, global_, {table.page_key, table.page_pairs, pages_}};
}

}  // namespace ruvo::asset_table
