#include "table_source.hpp"

#include <fmt/format.h>

namespace ruvo::asset_table {
namespace {

constexpr std::size_t line_width = 100;

void append_escaped(std::string& out, char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\' || c == '?') {
        out += '\\';
        out += c;
    } else if (byte >= 0x20 && byte < 0x7f) {
        out += c;
    } else {
        // Three octal digits always, so a following digit never joins the escape.
        out += fmt::format("\\{:03o}", byte);
    }
}

// A literal in lines of adjacent pieces, which the compiler joins into one array.
std::string wrapped_literal(std::string_view bytes) {
    std::string out = "\n    \"";
    std::size_t line_start = out.size();
    for (const char c : bytes) {
        if (out.size() - line_start >= line_width) {
            out += "\"\n    \"";
            line_start = out.size();
        }
        append_escaped(out, c);
    }
    out += '"';
    return out;
}

std::string hash_entries(const std::vector<std::string>& hashes) {
    std::string out;
    for (const auto& hash : hashes) out += fmt::format("\n    {{CspHashKind::Script, \"{}\"}},", escape_bytes(hash));
    return out;
}

std::string pairs(const std::vector<config::DisplacementPair>& list) {
    std::string out;
    for (const auto& pair : list) out += fmt::format("\n    {{{}, {}}},", pair.d1, pair.d2);
    return out;
}

// An array definition, or nothing when empty (C++ has no empty arrays); `use` names it or `{}`.
struct Array {
    std::string definition;
    std::string use;
};

Array array(std::string_view type, std::string_view name, std::string_view body, bool empty) {
    if (empty) return {"", "{}"};
    return {fmt::format("constexpr {} {}[] = {{{}\n}};\n\n", type, name, body), std::string(name)};
}

std::string streams(const GeneratedTable& table) {
    std::string out;
    for (std::size_t i = 0; i < table.streams.size(); ++i) {
        out += fmt::format("constexpr char stream_{}[] ={};\n\n", i, wrapped_literal(table.streams[i]));
    }
    return out;
}

std::string page_lists(const GeneratedTable& table, std::vector<std::string>& uses) {
    std::string out;
    for (std::size_t i = 0; i < table.pages.size(); ++i) {
        const auto& hashes = table.pages[i].hashes;
        auto list = array("CspHashEntry", fmt::format("page_hashes_{}", i), hash_entries(hashes), hashes.empty());
        out += list.definition;
        uses.push_back(list.use);
    }
    return out;
}

}  // namespace

std::string escape_bytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) append_escaped(out, c);
    return out;
}

std::string write_table_source(const GeneratedTable& table, std::string_view function) {
    const auto split = function.rfind("::");
    const auto ns = split == std::string_view::npos ? std::string_view{} : function.substr(0, split);
    const auto name = split == std::string_view::npos ? function : function.substr(split + 2);

    std::string assets;
    for (const auto& asset : table.assets) {
        assets += fmt::format("\n    {{\"{}\", {{stream_{}, sizeof stream_{} - 1}}}},", escape_bytes(asset.path),
                              asset.stream, asset.stream);
    }
    std::vector<std::string> list_uses;
    const auto lists = page_lists(table, list_uses);
    std::string pages;
    for (std::size_t i = 0; i < table.pages.size(); ++i) {
        pages += fmt::format("\n    {{\"{}\", {}}},", escape_bytes(table.pages[i].key), list_uses[i]);
    }
    const auto asset_array = array("AssetEntry", "asset_entries", assets, table.assets.empty());
    const auto asset_pairs = array("DisplacementPair", "asset_pairs", pairs(table.asset_pairs), table.asset_pairs.empty());
    const auto global = array("CspHashEntry", "global_hashes", hash_entries(table.global_hashes), table.global_hashes.empty());
    const auto page_array = array("PageHashes", "pages", pages, table.pages.empty());
    const auto page_pairs = array("DisplacementPair", "page_pairs", pairs(table.page_pairs), table.page_pairs.empty());

    return fmt::format(
        "// Written by ruvo_asset_table_generator from the front end's output folder; do not edit.\n"
        "#include \"config/asset_table.hpp\"\n\n"
        "namespace {{\n\n"
        "using ruvo::config::AssetEntry;\n"
        "using ruvo::config::CspHashEntry;\n"
        "using ruvo::config::CspHashKind;\n"
        "using ruvo::config::DisplacementPair;\n"
        "using ruvo::config::PageHashes;\n\n"
        "{}{}{}{}{}{}{}"
        "}}  // namespace\n\n"
        "namespace {} {{\n\n"
        "ruvo::config::AssetTable {}() {{\n"
        "    return {{{{{:#x}ULL, {}, {}}}, {}, {{{:#x}ULL, {}, {}}}}};\n"
        "}}\n\n"
        "}}  // namespace {}\n",
        streams(table), asset_array.definition, asset_pairs.definition, global.definition, lists,
        page_array.definition, page_pairs.definition, ns, name, table.asset_key, asset_pairs.use, asset_array.use,
        global.use, table.page_key, page_pairs.use, page_array.use, ns);
}

}  // namespace ruvo::asset_table
