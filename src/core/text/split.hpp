#pragma once
// Text cut at a separator.

#include <string_view>
#include <vector>

namespace ruvo::core {

// Every piece between separators, empty ones kept: "a..b" gives "a", "", "b" and "" gives one
// empty piece. The pieces view `text`.
std::vector<std::string_view> split_text(std::string_view text, char separator);

}  // namespace ruvo::core
