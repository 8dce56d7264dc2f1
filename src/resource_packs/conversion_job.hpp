#pragma once
// One conversion of the batch, from the first fingerprint check to the copy and its sidecar in
// the store.

#include <filesystem>
#include <optional>

#include "core/app_handle.hpp"
#include "core/result.hpp"
#include "resource_packs/conversion_batch.hpp"

namespace ruvo::resource_packs {

// Success also when there was nothing to do (a copy present, the copy deleted by the player).
Result<void> run_conversion_job(core::AppHandle& app, const ConversionJob& job,
                                const std::optional<std::filesystem::path>& jar, const ConverterLimits& limits);

}  // namespace ruvo::resource_packs
