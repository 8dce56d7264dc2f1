#pragma once
// The front end's output folder as compiled into the executable (library ruvo_assets, whose
// source the asset-table generator writes at build time).

#include "config/asset_table.hpp"

namespace ruvo::config {

AssetTable embedded_asset_table();

}  // namespace ruvo::config
