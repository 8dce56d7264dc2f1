/*
 * Converts the sidecar record to JSON text and back through the one field list beside the struct,
 * so both directions share the same keys.
 */
#include "resource_packs/copy_sidecar.hpp"

#include <fmt/format.h>

#include "core/json/json.hpp"

namespace ruvo::resource_packs {

Result<CopySidecar> read_copy_sidecar(std::string_view text) { return json::read_text<CopySidecar>(text); }

std::string copy_sidecar_text(const CopySidecar& sidecar) { return json::write_record_pretty(sidecar); }

std::string copy_sidecar_file_name(std::string_view version) { return fmt::format("{}.json", version); }

}  // namespace ruvo::resource_packs
