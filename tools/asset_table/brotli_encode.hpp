#pragma once
// Brotli streams for the table: quality 11, a 22-bit window.

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::asset_table {

Result<std::string> brotli_encode(std::string_view bytes);

}  // namespace ruvo::asset_table
