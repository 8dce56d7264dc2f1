#pragma once
// The extra fields of a central directory header that change how an entry is read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ruvo::core::zip::detail {

// The 32-bit fields of a header; those set to the sentinel are replaced from the ZIP64 field.
struct WideFields {
    std::uint64_t size = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t local_header_offset = 0;
};

struct Extras {
    std::optional<std::string> unicode_name;  // Info-ZIP Unicode path, when it matches the raw name
    std::optional<std::int64_t> unix_mtime;   // extended timestamp
};

// Fills the sentinel fields of `fields` from the ZIP64 extra field; false when one is missing.
bool apply_zip64(std::string_view extra, WideFields& fields);
Extras parse_extras(std::string_view extra, std::string_view raw_name);

}  // namespace ruvo::core::zip::detail
