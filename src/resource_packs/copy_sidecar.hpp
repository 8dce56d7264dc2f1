#pragma once
// The record beside a converted copy, "<version>.json": when the copy was made and from which
// game version to which.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/schema.hpp"
#include "core/result.hpp"

namespace ruvo::resource_packs {

struct CopySidecar {
    std::int64_t created_unix = 0;
    std::string from_version;
    std::string to_version;
    std::optional<std::string> note;  // written as null when there is none
};

constexpr auto json_fields(json::For<CopySidecar>) {
    return json::record<CopySidecar>("CopySidecar", json::field("created_unix", &CopySidecar::created_unix),
                                     json::field("from_version", &CopySidecar::from_version),
                                     json::field("to_version", &CopySidecar::to_version),
                                     json::field("note", &CopySidecar::note));
}

// Fails with the reader's text on a missing required key or a key given twice.
Result<CopySidecar> read_copy_sidecar(std::string_view text);
// Pretty, two spaces, no final line break.
std::string copy_sidecar_text(const CopySidecar& sidecar);

// "<version>.json", the sidecar's name beside "<version>.zip".
std::string copy_sidecar_file_name(std::string_view version);

}  // namespace ruvo::resource_packs
