#pragma once
// The wording shared by the reader's error texts.

#include <string>
#include <string_view>

#include <fmt/format.h>

namespace ruvo::core::zip::detail {

inline std::string damaged(std::string_view detail) {
    return fmt::format("The archive is damaged: {}", detail);
}

inline std::string damaged_entry(std::string_view entry, std::string_view detail) {
    return fmt::format("The archive is damaged: entry {} {}", entry, detail);
}

}  // namespace ruvo::core::zip::detail
