/*
 * Words a record for error messages; a non-empty union_name selects the variant form, and any
 * count but 1 takes the plural "elements".
 */
#include "core/json/record_codec.hpp"

#include <fmt/format.h>

namespace ruvo::json::detail {

std::string RecordName::text() const {
    if (union_name.empty()) return fmt::format("struct {}", name);
    return fmt::format("struct variant {}::{}", union_name, name);
}

std::string RecordName::with_elements(std::size_t count) const {
    return fmt::format("{} with {} element{}", text(), count, count == 1 ? "" : "s");
}

}  // namespace ruvo::json::detail
