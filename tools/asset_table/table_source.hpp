#pragma once
// The C++ source of a generated asset table: constant arrays and one function that returns the
// AssetTable over them.

#include <string>
#include <string_view>

#include "generated_table.hpp"

namespace ruvo::asset_table {

// `function` is qualified, e.g. "ruvo::config::embedded_asset_table".
std::string write_table_source(const GeneratedTable& table, std::string_view function);

// Bytes as the body of a C++ string literal (no quotes), every byte kept.
std::string escape_bytes(std::string_view bytes);

}  // namespace ruvo::asset_table
